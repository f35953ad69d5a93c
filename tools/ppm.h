// Binary PPM (P6) files, as the tools and the tests write their pictures.
// Pixels are 0x00RRGGBB (the top byte is not written); pitch is the distance
// in pixels from the start of one row to the next, at least width. Rows are
// written from the top, each pixel as R, G, B, 8 bits each.
#pragma once

#include <cstdint>

// 1 when the whole file was written, 0 on any I/O error (a partial file may
// be left behind).
int ppm_write(const uint32_t *pixels, int32_t width, int32_t height, int32_t pitch,
              const char *path);
