#include "mat4.h"

#include <cmath>
#include <cstring>

void mat4_identity(mat4 m) {
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void mat4_mul(const mat4 a, const mat4 b, mat4 out) {
    // Both operands are copied before out is written: the renderer builds
    // its model matrix in place, with out the same matrix as a.
    mat4 l, r;
    memcpy(l, a, sizeof l);
    memcpy(r, b, sizeof r);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = l[4 * i + 0] * r[0 + j] + l[4 * i + 1] * r[4 + j] +
                             l[4 * i + 2] * r[8 + j] + l[4 * i + 3] * r[12 + j];
}

void mat4_apply(const mat4 m, const vect4 *v, vect4 *out) {
    double x = v->x, y = v->y, z = v->z, w = v->w;  // out may be v
    out->x = m[0] * x + m[1] * y + m[2] * z + m[3] * w;
    out->y = m[4] * x + m[5] * y + m[6] * z + m[7] * w;
    out->z = m[8] * x + m[9] * y + m[10] * z + m[11] * w;
    out->w = m[12] * x + m[13] * y + m[14] * z + m[15] * w;
}

// The signs of sin differ between the axes: Z turns counter-clockwise seen
// from +Z, X and Y clockwise seen from +X and +Y. All keep the winding.
void mat4_rotate_x(double theta, mat4 m) {
    double s = sin(theta), c = cos(theta);
    mat4_identity(m);
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
}

void mat4_rotate_y(double theta, mat4 m) {
    double s = sin(theta), c = cos(theta);
    mat4_identity(m);
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
}

void mat4_rotate_z(double theta, mat4 m) {
    double s = sin(theta), c = cos(theta);
    mat4_identity(m);
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
}

void mat4_translation(const vect4 *v, mat4 m) {
    mat4_identity(m);
    m[3] = v->x;
    m[7] = v->y;
    m[11] = v->z;
    m[15] = v->w;  // 1 only because positions are points
}
