// Draws an object: model matrix T*Rx*Ry*Rz, vertices into view space, a copy
// of the faces sorted far to near, each face handed to draw_face.
#pragma once

#include "demo_types.h"

enum { render_max_vertices = 20, render_max_faces = 20 };

// Transformed vertices of the render_object call in progress (for the sort).
extern vect4 *render_vertices;

// Objects beyond the limits, or with a corner index outside the vertex
// array, draw nothing.
void render_object(const object *o);

// qsort comparator over two faces: farther corner sums first.
int face_compare(const void *p, const void *q);
