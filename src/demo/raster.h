// Integer triangle rasterizer writing through screen_rows. Spans include both
// ends; a triangle's bottom row is never drawn. Anything outside the frame
// buffer is clipped away, exactly as if drawn on an unbounded canvas, except
// that triangles fill only the first raster_table_rows rows of a taller frame
// buffer (the rows below stay as they were); spans and lines reach every row.
#pragma once

#include <cstdint>

#include "demo_types.h"

enum { raster_table_rows = 480 };  // one edge-table entry per frame-buffer row

// Triangles and lines whose corners lie farther apart than this in x or in y
// draw nothing: beyond it twice the distance, which the error terms hold, no
// longer fits in 32 bits. Spans (both ends on one row) are never refused.
enum : int32_t { raster_max_extent = (1 << 30) - 1 };

struct line_segment {
    int32_t x0, y0;  // start, drawn
    int32_t x1, y1;  // end, not drawn (unless on the start's row)
    int32_t color;
};

void fill_triangle(const triangle *t);
// Fills t[0..n-1] with the edge's x one row further down, from the upper x xu
// to the lower x xl; nothing for n <= 0, or beyond raster_max_extent.
void trace_edge(int32_t *t, int32_t xu, int32_t xl, int32_t n);
void draw_segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t color);
void draw_line(const line_segment *s);
