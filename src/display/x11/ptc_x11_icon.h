// The window icon, drawn at build time from the demo's frame (src/icon/):
// _NET_WM_ICON's cardinals, for each size its width, its height, then its
// pixels as 0xAARRGGBB (straight alpha), rows from the top.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint32_t ptc_x11_icon[];
extern const size_t ptc_x11_icon_length;  // in cardinals
