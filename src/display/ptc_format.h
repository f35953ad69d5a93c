// Screen pixel formats the kits accept and the conversions from the frame
// buffer's 0x00RRGGBB into them. Pure functions: no X, testable anywhere.
// Formats are named by the order of the channels from the high bits down, as
// values in the screen's (little-endian) pixel words.
#pragma once

#include <cstddef>
#include <cstdint>

enum ptc_format {
    ptc_format_none,
    ptc_format_xrgb8888,  // 32 bpp, red 0xff0000 (straight copy)
    ptc_format_xbgr8888,  // 32 bpp, red 0x0000ff
    ptc_format_rgb888,    // 24 bpp packed, red 0xff0000
    ptc_format_bgr888,    // 24 bpp packed, red 0x0000ff
    ptc_format_rgb565,    // 16 bpp, red 0xf800
    ptc_format_bgr565,    // 16 bpp, red 0x001f
    ptc_format_rgb555,    // 16 bpp, red 0x7c00
    ptc_format_bgr555,    // 16 bpp, red 0x001f, green 0x3e0
};

// The format for a screen's bits per pixel and channel masks, or none.
ptc_format ptc_format_find(int bits_per_pixel, unsigned long red, unsigned long green,
                           unsigned long blue);
int ptc_format_bytes(ptc_format f);  // bytes per pixel, 0 for none

// Converts a width x height block of packed source pixels into dst, whose
// rows lie dst_pitch bytes apart (dst_pitch >= width * bytes per pixel).
void ptc_format_convert(ptc_format f, const uint32_t *src, int width, int height, void *dst,
                        size_t dst_pitch);
