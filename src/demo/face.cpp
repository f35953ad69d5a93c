#include "face.h"

#include <cmath>
#include <cstdint>

#include "raster.h"
#include "vect4.h"

static const vect4 face_viewer = {0, -50, 0, 0};
static const double face_viewer_distance = 50;
static const double face_scale = 500;  // pixels per unit at unit distance
static const double face_centre_x = 320;
static const double face_centre_y = 240;

int face_visible(const vect4 *vertices, const face *f) {
    vect4 e1, e2, n, r;
    vect4_sub(&vertices[f->b], &vertices[f->a], &e1);
    vect4_sub(&vertices[f->c], &vertices[f->a], &e2);
    // Two coincident corners give no normal and no area: nothing to draw,
    // and nothing to normalise.
    if (vect4_length(&e1) == 0 || vect4_length(&e2) == 0) return 0;
    vect4_normalize(&e1);
    vect4_normalize(&e2);
    vect4_cross(&e1, &e2, &n);
    // The ray to a corner, not the viewing axis: exact under perspective.
    vect4_sub(&vertices[f->c], &face_viewer, &r);
    double d = vect4_dot(&n, &r);
    // Edge-on (d = 0) is rejected; a NaN d fails the test and is drawn.
    if (d >= 0) return 0;
    return 1;
}

// Truncation toward zero. Values past the int32 range saturate and a NaN
// becomes INT32_MIN, so such a corner lands far off the frame buffer, where
// the rasterizer clips or refuses the triangle, instead of being undefined.
static int32_t face_truncate(double v) {
    if (!(v > INT32_MIN - 1.0)) return INT32_MIN;
    if (!(v < INT32_MAX + 1.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

int project_point(const vect4 *v, screen_point *out) {
    double dist = v->y + face_viewer_distance;
    if (dist == 0) return 0;
    // No near plane: behind the viewer the scale turns negative and the
    // point is mirrored through the centre.
    double s = face_scale / dist;
    out->x = face_truncate(v->x * s + face_centre_x);
    out->y = face_truncate(face_centre_y - v->z * s);
    return 1;
}

void draw_face(const vect4 *vertices, const face *f) {
    if (!face_visible(vertices, f)) return;
    triangle t;
    if (!project_point(&vertices[f->a], &t.points[0])) return;
    if (!project_point(&vertices[f->b], &t.points[1])) return;
    if (!project_point(&vertices[f->c], &t.points[2])) return;
    t.color = f->color;
    fill_triangle(&t);
}
