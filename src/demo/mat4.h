// Matrix toolkit: builders take their source first and fill the matrix given
// last. mat4_mul and mat4_apply copy their operands first, so out may alias.
#pragma once

#include "demo_types.h"

void mat4_identity(mat4 m);
void mat4_mul(const mat4 a, const mat4 b, mat4 out);        // out = a * b
void mat4_apply(const mat4 m, const vect4 *v, vect4 *out);  // out = m * v
void mat4_rotate_x(double theta, mat4 m);
void mat4_rotate_y(double theta, mat4 m);
void mat4_rotate_z(double theta, mat4 m);
void mat4_translation(const vect4 *v, mat4 m);  // column 3 = v, w included
