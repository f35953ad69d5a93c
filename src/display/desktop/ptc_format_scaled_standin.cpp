/*
 * Enlarges a picture by a whole factor while changing its pixel format, through a one-row scratch
 * buffer, so the number of pixel conversions does not grow with k.
 */
#include "ptc_format_scaled_standin.h"

#include <cstring>
#include <vector>

namespace {

// Each converted pixel of row written k times over.
template <typename T>
void ptc_widen(const unsigned char *row, int width, int k, unsigned char *dst) {
    // Whole T values are read and written, so row and dst must both be aligned for T.
    const T *in = reinterpret_cast<const T *>(row);
    T *out = reinterpret_cast<T *>(dst);
    for (int x = 0; x < width; x++)
        for (int j = 0; j < k; j++)
            *out++ = in[x];
}

}  // namespace

// Each row converted once, widened into the first of its k rows, which is
// then copied k - 1 times.
void ptc_format_convert_scaled(ptc_format f, const uint32_t *src, size_t src_pitch, int width,
                               int height, int k, void *dst, size_t dst_pitch) {
    size_t bytes = static_cast<size_t>(ptc_format_bytes(f));
    size_t row_bytes = bytes * static_cast<size_t>(width) * static_cast<size_t>(k);
    std::vector<unsigned char> converted(bytes * static_cast<size_t>(width) + 4);
    for (int y = 0; y < height; y++) {
        // Source row y owns k destination rows: with k = 3, row 2 starts at destination row 6.
        // src_pitch counts pixels, dst_pitch bytes.
        unsigned char *row = static_cast<unsigned char *>(dst) +
                             static_cast<size_t>(y) * static_cast<size_t>(k) * dst_pitch;
        ptc_format_convert(f, src + static_cast<size_t>(y) * src_pitch, width, 1, converted.data(),
                           converted.size());
        // Pixels of 4 or 2 bytes are widened as integers; other sizes are copied with memcpy,
        // which needs no alignment.
        if (bytes == 4)
            ptc_widen<uint32_t>(converted.data(), width, k, row);
        else if (bytes == 2)
            ptc_widen<uint16_t>(converted.data(), width, k, row);
        else
            for (int x = 0; x < width; x++)
                for (int j = 0; j < k; j++)
                    memcpy(row + (static_cast<size_t>(x) * static_cast<size_t>(k) +
                                  static_cast<size_t>(j)) *
                                     bytes,
                           converted.data() + static_cast<size_t>(x) * bytes, bytes);
        // Copies row_bytes, not dst_pitch, so padding after the picture stays untouched; at k = 1
        // the loop does nothing.
        for (int j = 1; j < k; j++)
            memcpy(row + static_cast<size_t>(j) * dst_pitch, row, row_bytes);
    }
}
