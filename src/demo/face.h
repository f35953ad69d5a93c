// Back-face culling and perspective projection. The viewer sits at
// (0, -50, 0) looking along +Y; the screen centre is (320, 240).
#pragma once

#include "demo_types.h"

// Culls, projects and fills one face of the transformed vertices.
void draw_face(const vect4 *vertices, const face *f);

// 1 when the face is turned toward the viewer; 0 when away or edge-on.
int face_visible(const vect4 *vertices, const face *f);

// 1 and out written; 0 when v lies in the viewer's plane (out untouched).
int project_point(const vect4 *v, screen_point *out);
