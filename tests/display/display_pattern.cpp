/*
 * Draws a fixed test picture into a caller's pixel buffer and works out how pixels look on a
 * screen with fewer bits a channel. The drawing takes each pixel's colour from its position alone,
 * so equal sizes give equal pictures. The writer passes each pixel through the screen conversion
 * into a buffer of its own, leaving the input as it was, and hands that to ppm_write.
 */
#include "display_pattern.h"

#include <cstddef>
#include <vector>

#include "ppm.h"

// Each channel is either full or zero, so these colours come through display_pattern_on_screen
// unchanged at any depth from 1 to 8 bits.
static const uint32_t display_pattern_bars[8] = {
    0xffffff, 0xffff00, 0x00ffff, 0x00ff00, 0xff00ff, 0xff0000, 0x0000ff, 0x000000,
};

// Channels that differ from one another in every bit position, so that a
// swapped or shifted channel shows.
static const uint32_t display_pattern_mixed[8] = {
    0x123456, 0x654321, 0xa5c3e1, 0x1e3c5a, 0x807f01, 0x01807f, 0x7f0180, 0xc0ffee,
};

static const int display_pattern_border = 4;

void display_pattern_draw(uint32_t *pixels, int width, int height) {
    const int b = display_pattern_border;
    const int inner_w = width - 2 * b, inner_h = height - 2 * b;
    const int bars_end = b + inner_h / 2;
    const int ramp_h = (inner_h - inner_h / 2) / 5;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t v = 0;
            if (x >= b && x < width - b && y >= b && y < height - b) {
                int ix = x - b;
                if (y < bars_end) {
                    // ix stays below inner_w, so the index stays within 0 to 7. At width 640,
                    // inner_w is 632 and each bar takes 79 columns.
                    v = display_pattern_bars[ix * 8 / inner_w];
                } else {
                    // Rounding can leave rows over: at height 480 the lower half has 236 rows and
                    // ramp_h is 47, so the last row gets band 5 and the default case extends the
                    // mixed bars over it.
                    int band = (y - bars_end) / ramp_h;
                    uint32_t level = static_cast<uint32_t>(ix * 256 / inner_w);
                    switch (band) {
                        case 0:
                            v = level << 16;
                            break;
                        case 1:
                            v = level << 8;
                            break;
                        case 2:
                            v = level;
                            break;
                        case 3:
                            v = level * 0x010101;
                            break;
                        default:
                            v = display_pattern_mixed[ix * 8 / inner_w];
                            break;
                    }
                }
            }
            pixels[static_cast<size_t>(y) * width + x] = v;
        }
    }
    // The corners come after the loop, which paints them black as part of the border.
    pixels[0] = 0xff0000;
    pixels[width - 1] = 0x00ff00;
    pixels[static_cast<size_t>(height - 1) * width] = 0x0000ff;
    pixels[static_cast<size_t>(height - 1) * width + width - 1] = 0xffffff;
}

// Expects c within 8 bits and bits from 1 to 8; at 0 the loop's shift would never move. For c =
// 0x80 and 5 bits, top is 0x10: shift 3 gives 0x80, shift -2 adds 0x04, and the result is 0x84.
static uint32_t display_pattern_channel(uint32_t c, int bits) {
    uint32_t top = c >> (8 - bits);
    uint32_t wide = 0;
    // Repeat the top bits from the high end down until 8 bits are filled.
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        wide |= shift >= 0 ? top << shift : top >> -shift;
    return wide & 0xff;
}

uint32_t display_pattern_on_screen(uint32_t pixel, int red_bits, int green_bits, int blue_bits) {
    return display_pattern_channel((pixel >> 16) & 0xff, red_bits) << 16 |
           display_pattern_channel((pixel >> 8) & 0xff, green_bits) << 8 |
           display_pattern_channel(pixel & 0xff, blue_bits);
}

bool display_pattern_write_ppm(const char *path, const uint32_t *pixels, int width, int height,
                               int red_bits, int green_bits, int blue_bits) {
    std::vector<uint32_t> shown(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < shown.size(); i++)
        shown[i] = display_pattern_on_screen(pixels[i], red_bits, green_bits, blue_bits);
    return ppm_write(shown.data(), width, height, width, path);
}
