#include "ptc_format_scaled_standin.h"

#include <cstring>

// Each row converted once into the first of its k rows, its pixels then
// widened k times from the right (in place), and that row copied k - 1 times.
void ptc_format_convert_scaled(ptc_format f, const uint32_t *src, size_t src_pitch, int width,
                               int height, int k, void *dst, size_t dst_pitch) {
    size_t bytes = static_cast<size_t>(ptc_format_bytes(f));
    size_t row_bytes = bytes * static_cast<size_t>(width) * static_cast<size_t>(k);
    for (int y = 0; y < height; y++) {
        unsigned char *row = static_cast<unsigned char *>(dst) +
                             static_cast<size_t>(y) * static_cast<size_t>(k) * dst_pitch;
        ptc_format_convert(f, src + static_cast<size_t>(y) * src_pitch, width, 1, row, dst_pitch);
        if (k > 1)
            for (int x = width - 1; x >= 0; x--)
                for (int j = k - 1; j >= 0; j--)
                    memmove(row + (static_cast<size_t>(x) * static_cast<size_t>(k) +
                                   static_cast<size_t>(j)) *
                                      bytes,
                            row + static_cast<size_t>(x) * bytes, bytes);
        for (int j = 1; j < k; j++)
            memcpy(row + static_cast<size_t>(j) * dst_pitch, row, row_bytes);
    }
}
