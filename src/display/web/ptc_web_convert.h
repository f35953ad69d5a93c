// The web kit's pixel conversion: count 0x00RRGGBB words of src into dst as
// the canvas takes them, the bytes R, G, B, A with A opaque (on
// little-endian machines the word 0xFFBBGGRR). No browser needed: the
// benchmark runs it natively too. src and dst apart.
#pragma once

#include <cstdint>

void ptc_web_convert(const uint32_t *src, uint32_t *dst, int count);
