// The one assertion of the system lives here and must hold in every build:
// the build removes NDEBUG from every build type, and a build that defines it
// anyway stops here rather than ship without the check.
#ifdef NDEBUG
#error "vect4_normalize's assertion must stay active: build without NDEBUG"
#endif
#include "vect4.h"

#include <cassert>
#include <cmath>

void vect4_sub(const vect4 *u, const vect4 *v, vect4 *out) {
    // Component by component, each read just before it is written: out may
    // be u or v.
    out->x = u->x - v->x;
    out->y = u->y - v->y;
    out->z = u->z - v->z;
    out->w = u->w - v->w;
}

double vect4_length(const vect4 *v) {
    return sqrt((v->x * v->x + v->y * v->y) + v->z * v->z);
}

void vect4_normalize(vect4 *v) {
    // Only an exact zero fails; a NaN length passes and spreads as NaN.
    assert(vect4_length(v));
    // One reciprocal and three products, not three divisions: (3, 4, 0)
    // gives x = 0.6000000000000001, not the 0.6 a division would.
    double f = 1.0 / vect4_length(v);
    v->x *= f;
    v->y *= f;
    v->z *= f;
}

double vect4_dot(const vect4 *u, const vect4 *v) {
    return (u->x * v->x + u->y * v->y) + u->z * v->z;
}

void vect4_cross(const vect4 *u, const vect4 *v, vect4 *out) {
    out->x = u->y * v->z - u->z * v->y;
    out->y = u->z * v->x - u->x * v->z;
    out->z = u->x * v->y - u->y * v->x;
}
