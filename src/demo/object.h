// The object record and the built-in cube: 8 vertices, 12 faces, edge 20,
// centred on the model origin, placed at (0, 20, 0).
#pragma once

#include "demo_types.h"

extern object the_object;  // the program's one object, zero until loaded
extern const double cube_vertices[8][4];
extern const face cube_faces[12];

// Fills o with the cube. The arrays are allocated once and never freed; an
// allocation failure prints "Out of memory\n" and ends the process (status 1).
void object_load(object *o);
