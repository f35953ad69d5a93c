#include "render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "face.h"
#include "mat4.h"

vect4 *render_vertices;

// Three times the squared distance of the face's centroid from the
// view-space origin, up to the factor: the corners are summed, not averaged.
static double render_key(const face *f) {
    const vect4 *a = &render_vertices[f->a], *b = &render_vertices[f->b],
                *c = &render_vertices[f->c];
    double x = (a->x + b->x) + c->x;
    double y = (a->y + b->y) + c->y;
    double z = (a->z + b->z) + c->z;
    return (x * x + y * y) + z * z;
}

int face_compare(const void *p, const void *q) {
    double kp = render_key(static_cast<const face *>(p));
    double kq = render_key(static_cast<const face *>(q));
    // qsort needs a consistent order: equal keys compare equal (0), and NaN
    // keys, which compare with nothing, all sort as the farthest, first.
    bool np = std::isnan(kp), nq = std::isnan(kq);
    if (np || nq) return np == nq ? 0 : (np ? -1 : 1);
    if (kq > kp) return 1;
    if (kq < kp) return -1;
    return 0;
}

// The working arrays hold render_max_* entries; anything beyond them, or a
// corner index outside the vertex array, would read or write past them.
static bool render_fits(const object *o) {
    if (o->vertex_count < 0 || o->vertex_count > render_max_vertices) return false;
    if (o->face_count < 0 || o->face_count > render_max_faces) return false;
    for (int32_t i = 0; i < o->face_count; i++) {
        const face *f = &o->faces[i];
        const int32_t corners[3] = {f->a, f->b, f->c};
        for (int32_t corner : corners)
            if (corner < 0 || corner >= o->vertex_count) return false;
    }
    return true;
}

void render_object(const object *o) {
    if (!render_fits(o)) return;

    // M = T * Rx * Ry * Rz: a vertex turns about Z first, then Y, then X,
    // and is moved by the position last.
    mat4 m, r;
    mat4_translation(&o->position, m);
    mat4_rotate_x(o->rotation.x, r);
    mat4_mul(m, r, m);
    mat4_rotate_y(o->rotation.y, r);
    mat4_mul(m, r, m);
    mat4_rotate_z(o->rotation.z, r);
    mat4_mul(m, r, m);

    vect4 transformed[render_max_vertices];
    for (int32_t i = 0; i < o->vertex_count; i++)
        mat4_apply(m, &o->vertices[i], &transformed[i]);
    render_vertices = transformed;

    // The object's own faces keep their loaded order; only the copy is sorted.
    face work[render_max_faces];
    if (o->face_count > 0) memcpy(work, o->faces, o->face_count * sizeof(face));
    qsort(work, o->face_count, sizeof(face), face_compare);

    for (int32_t i = 0; i < o->face_count; i++)
        draw_face(transformed, &work[i]);
}
