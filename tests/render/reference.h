// What the rasterizer must draw, written from the closed forms of its walks
// in 64-bit arithmetic, on an unbounded canvas of which only the window
// [0, width) x [0, height) is kept (rows packed). Only for shapes within
// raster_max_extent, where those forms are exact in 64 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "demo_types.h"
#include "raster.h"

// Entry k of an edge traced from upper x xu to lower x xl over n rows: the
// edge's x one row further down, nearest integer, halves toward xu.
int64_t reference_edge(int64_t xu, int64_t xl, int64_t n, int64_t k);

void reference_triangle(const triangle *t, int32_t width, int32_t height,
                        std::vector<uint32_t> *pixels);
void reference_line(const line_segment *s, int32_t width, int32_t height,
                    std::vector<uint32_t> *pixels);

// Whether the rasterizer refuses the shape (draws nothing) for its size.
bool reference_triangle_refused(const triangle *t);
bool reference_line_refused(const line_segment *s);
