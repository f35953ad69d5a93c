// Vector toolkit. Every operation works on x, y, z only unless it says w.
// Outputs come last; vect4_sub's out may alias u or v, vect4_cross's may not.
#pragma once

#include "demo_types.h"

void vect4_sub(const vect4 *u, const vect4 *v, vect4 *out);  // all four, w too
double vect4_length(const vect4 *v);
void vect4_normalize(vect4 *v);  // aborts on a zero length; w untouched
double vect4_dot(const vect4 *u, const vect4 *v);
void vect4_cross(const vect4 *u, const vect4 *v, vect4 *out);  // out.w untouched
