/*
 * Lays a frame inside a larger canvas and later counts the guard pixels that have changed. Setup
 * fills the whole canvas with the canary, then clears the frame through its row pointers, so the
 * damage starts at 0. Those pointers and the screen globals point into the canvas, so the frame
 * must stay alive and its canvas unresized while drawing goes on.
 */
#include "test_frame.h"

#include "screen.h"

void test_frame_init(test_frame *f, int32_t width, int32_t height, int32_t guard_rows,
                     int32_t guard_columns) {
    f->width = width;
    f->height = height;
    f->guard_rows = guard_rows;
    f->guard_columns = guard_columns;
    f->stride = width + 2 * guard_columns;
    // For a 4x3 frame with 1 guard row and 2 guard columns the stride is 8, the canvas 8 * 5 = 40
    // pixels, and rows[0] starts at 8 + 2 = 10.
    f->canvas.assign(static_cast<size_t>(f->stride) * (height + 2 * guard_rows), test_frame_canary);
    f->rows.resize(height);
    for (int32_t y = 0; y < height; y++)
        f->rows[y] =
            f->canvas.data() + static_cast<size_t>(y + guard_rows) * f->stride + guard_columns;
    test_frame_fill(f, 0);
    screen_width = width;
    screen_height = height;
    // With no rows there is no rows[0] to read.
    screen_pixels = height > 0 ? f->rows[0] : nullptr;
    screen_rows = f->rows.data();
}

void test_frame_fill(test_frame *f, uint32_t value) {
    for (int32_t y = 0; y < f->height; y++)
        for (int32_t x = 0; x < f->width; x++)
            f->rows[y][x] = value;
}

std::vector<uint32_t> test_frame_pixels(const test_frame *f) {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(f->width) * f->height);
    for (int32_t y = 0; y < f->height; y++)
        out.insert(out.end(), f->rows[y], f->rows[y] + f->width);
    return out;
}

int64_t test_frame_guard_damage(const test_frame *f) {
    int64_t damage = 0;
    int32_t total_rows = f->height + 2 * f->guard_rows;
    for (int32_t r = 0; r < total_rows; r++) {
        // Rows above and below the frame are checked over the full stride, frame rows only at
        // their sides: 40 - 12 = 28 pixels in the 4x3 example.
        bool frame_row = r >= f->guard_rows && r < f->guard_rows + f->height;
        for (int32_t c = 0; c < f->stride; c++) {
            bool frame_column = c >= f->guard_columns && c < f->guard_columns + f->width;
            if (frame_row && frame_column) continue;
            damage += f->canvas[static_cast<size_t>(r) * f->stride + c] != test_frame_canary;
        }
    }
    return damage;
}
