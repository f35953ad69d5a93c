// Types shared by every module of the demo core.
//
// View space: X to the right, Y away from the viewer (depth), Z up.
// Points have w = 1, differences of points w = 0. Angles are radians.
// Pixels are 32-bit 0x00RRGGBB.
#pragma once

#include <cstdint>

struct vect4 {
    double x, y, z, w;
};

// 4x4 matrix, row-major: element (r, c) is m[4 * r + c]. Vectors are columns
// multiplied on the right (M * v), so a translation lies in column 3.
typedef double mat4[16];

// One triangle of an object. (b - a) x (c - a) points out of the solid.
struct face {
    int32_t a, b, c;  // corner indices into the object's vertices
    int32_t color;    // 0x00RRGGBB
    int32_t spare;    // read by nothing
};

struct object {
    vect4 position;  // translation of the model matrix, w included
    vect4 rotation;  // x, y, z: angles about the X, Y and Z axes; w unused
    int32_t vertex_count;
    vect4 *vertices;  // owned, vertex_count entries, each with w = 1
    int32_t face_count;
    face *faces;  // owned, face_count entries
};

struct screen_point {
    int32_t x;  // column, 0 at the left
    int32_t y;  // row, 0 at the top
};

struct triangle {
    screen_point points[3];  // from the face's corners a, b, c
    int32_t color;           // 0x00RRGGBB
};

// Packed clock: whole seconds since screen_epoch modulo 4096 in bits 31-20,
// microseconds in bits 19-0.
typedef uint32_t demo_time;
