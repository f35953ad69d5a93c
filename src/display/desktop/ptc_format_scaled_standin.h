// Stand-in for the scaled conversion of ptc_format.h until it lands there
// (same signature): each source pixel a k x k block of its converted value.
#pragma once

#include "ptc_format.h"

void ptc_format_convert_scaled(ptc_format f, const uint32_t *src, size_t src_pitch, int width,
                               int height, int k, void *dst, size_t dst_pitch);
