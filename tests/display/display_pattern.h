// The display check's test pattern, shared with the tests that compare a
// screenshot with it. Pixels are 0x00RRGGBB, rows packed.
#pragma once

#include <cstdint>

// Colour bars over the top half; below them a ramp of each channel alone and
// of grey (every level from 0 to 255 once per ramp), then bars of mixed
// channels. A black border 4 pixels wide surrounds it, with one coloured
// pixel in each corner: red top left, green top right, blue bottom left,
// white bottom right. Any size from 16 x 16 up.
void display_pattern_draw(uint32_t *pixels, int width, int height);

// What a pixel-exact screenshot of the pixel shows on a screen with the given
// bits per channel: each channel cut to its top bits, then widened back to 8
// by repeating them (as ImageMagick reads a 5- or 6-bit channel).
uint32_t display_pattern_on_screen(uint32_t pixel, int red_bits, int green_bits, int blue_bits);

// Writes the block as a binary PPM (P6) as display_pattern_on_screen sees
// it. False on an I/O error.
bool display_pattern_write_ppm(const char *path, const uint32_t *pixels, int width, int height,
                               int red_bits, int green_bits, int blue_bits);
