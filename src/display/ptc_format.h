// Screen pixel formats the kits accept and the conversions from the frame
// buffer's 0x00RRGGBB into them. No X, testable anywhere. Formats are named
// by the order of the channels from the high bits down, as values in the
// screen's (little-endian) pixel words.
// The conversions depend on their arguments and on the process-wide
// instruction-set level (ptc_format_level.h), which selects the code but
// never the result; changing the level while another thread converts is a
// data race. They keep no state, write only the destination pixels named
// (never the bytes between rows), fence their streaming stores before they
// return, and need source and destination apart.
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
    // 32 bpp, red 0xff0000, the padding byte 0xff: for compositors whose
    // captures read it as alpha. Never a screen's (ptc_format_find).
    ptc_format_xrgb8888_opaque,
};

// The format for a screen's bits per pixel and channel masks, or none.
ptc_format ptc_format_find(int bits_per_pixel, unsigned long red, unsigned long green,
                           unsigned long blue);
int ptc_format_bytes(ptc_format f);  // bytes per pixel, 0 for none

// Converts a width x height block of packed source pixels into dst, whose
// rows lie dst_pitch bytes apart (dst_pitch >= width * bytes per pixel).
void ptc_format_convert(ptc_format f, const uint32_t *src, int width, int height, void *dst,
                        size_t dst_pitch);
// Converts the width x height block of src (rows src_pitch pixels apart) into dst (rows dst_pitch
// bytes apart), each source pixel a k x k block of its converted value; dst receives k*width x
// k*height pixels. k >= 1. The value of every pixel is the one ptc_format_convert gives. Nothing
// is written when width, height or k is 0 or less. dst needs no alignment; dst_pitch >= k * width
// * bytes per pixel. Uses about 16 KB of stack.
void ptc_format_convert_scaled(ptc_format f, const uint32_t *src, size_t src_pitch, int width,
                               int height, int k, void *dst, size_t dst_pitch);
