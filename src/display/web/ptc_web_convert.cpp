#include "ptc_web_convert.h"

// An alpha of 0 would not do: the canvas keeps its pixels premultiplied, so
// the colour would be lost.
void ptc_web_convert(const uint32_t *src, uint32_t *dst, int count) {
    for (int i = 0; i < count; i++) {
        uint32_t p = src[i];
        dst[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
}
