#include "ptc_format.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Every store goes through memcpy: the destination (a shared image or a DGA
// frame buffer line) need not be aligned for the pixel type, and the compiler
// turns the fixed-size copies into plain (vectorised) stores.

ptc_format ptc_format_find(int bits_per_pixel, unsigned long red, unsigned long green,
                           unsigned long blue) {
    struct entry {
        int bpp;
        unsigned long red, green, blue;
        ptc_format format;
    };
    static const entry table[] = {
        {32, 0xff0000, 0xff00, 0xff, ptc_format_xrgb8888},
        {32, 0xff, 0xff00, 0xff0000, ptc_format_xbgr8888},
        {24, 0xff0000, 0xff00, 0xff, ptc_format_rgb888},
        {24, 0xff, 0xff00, 0xff0000, ptc_format_bgr888},
        {16, 0xf800, 0x7e0, 0x1f, ptc_format_rgb565},
        {16, 0x1f, 0x7e0, 0xf800, ptc_format_bgr565},
        {16, 0x7c00, 0x3e0, 0x1f, ptc_format_rgb555},
        {16, 0x1f, 0x3e0, 0x7c00, ptc_format_bgr555},
    };
    for (const entry &e : table)
        if (e.bpp == bits_per_pixel && e.red == red && e.green == green && e.blue == blue)
            return e.format;
    return ptc_format_none;
}

int ptc_format_bytes(ptc_format f) {
    switch (f) {
        case ptc_format_xrgb8888:
        case ptc_format_xbgr8888:
            return 4;
        case ptc_format_rgb888:
        case ptc_format_bgr888:
            return 3;
        case ptc_format_rgb565:
        case ptc_format_bgr565:
        case ptc_format_rgb555:
        case ptc_format_bgr555:
            return 2;
        case ptc_format_none:
            break;
    }
    return 0;
}

// A channel moved by a signed shift: positive to the right, negative left.
template <int shift>
static inline uint32_t move(uint32_t v) {
    if constexpr (shift >= 0)
        return v >> shift;
    else
        return v << -shift;
}

// One 0x00RRGGBB pixel as a pixel word: each channel shifted so that its top
// bits fall under its mask. (shift, mask) for red, green, blue.
template <int rs, uint32_t rm, int gs, uint32_t gm, int bs, uint32_t bm>
struct packer {
    static inline uint32_t pixel(uint32_t v) {
        return (move<rs>(v) & rm) | (move<gs>(v) & gm) | (move<bs>(v) & bm);
    }
#ifdef __SSE2__
    template <int shift>
    static inline __m128i move4(__m128i v) {
        if constexpr (shift >= 0)
            return _mm_srli_epi32(v, shift);
        else
            return _mm_slli_epi32(v, -shift);
    }
    static inline __m128i pixel4(__m128i v) {
        const __m128i r = _mm_and_si128(move4<rs>(v), _mm_set1_epi32(static_cast<int>(rm)));
        const __m128i g = _mm_and_si128(move4<gs>(v), _mm_set1_epi32(static_cast<int>(gm)));
        const __m128i b = _mm_and_si128(move4<bs>(v), _mm_set1_epi32(static_cast<int>(bm)));
        return _mm_or_si128(_mm_or_si128(r, g), b);
    }
#endif
};

using pack_xbgr8888 = packer<16, 0xff, 0, 0xff00, -16, 0xff0000>;
using pack_rgb565 = packer<8, 0xf800, 5, 0x7e0, 3, 0x1f>;
using pack_bgr565 = packer<19, 0x1f, 5, 0x7e0, -8, 0xf800>;
using pack_rgb555 = packer<9, 0x7c00, 6, 0x3e0, 3, 0x1f>;
using pack_bgr555 = packer<19, 0x1f, 6, 0x3e0, -7, 0x7c00>;

static inline uint32_t swap_red_blue(uint32_t v) {
    return pack_xbgr8888::pixel(v);
}

template <typename pack>
static void row_16(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
#ifdef __SSE2__
    // Eight pixels a step. SSE2 packs 32-bit lanes to 16 bits only with
    // signed saturation: sign-extending the 16-bit values first makes that
    // exact.
    for (; x + 8 <= width; x += 8) {
        __m128i a = pack::pixel4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x)));
        __m128i b = pack::pixel4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x + 4)));
        a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * x), _mm_packs_epi32(a, b));
    }
#endif
    for (; x < width; x++) {
        uint16_t p = static_cast<uint16_t>(pack::pixel(src[x]));
        memcpy(dst + 2 * x, &p, 2);
    }
}

static void row_xbgr8888(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
#ifdef __SSE2__
    for (; x + 4 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * x), pack_xbgr8888::pixel4(v));
    }
#endif
    for (; x < width; x++) {
        uint32_t p = pack_xbgr8888::pixel(src[x]);
        memcpy(dst + 4 * x, &p, 4);
    }
}

// 24 bits packed, little-endian: the low three bytes of each (already
// ordered) pixel value. Eight pixels fill three 64-bit words exactly.
template <bool swap>
static inline uint64_t pixel_24(uint32_t v) {
    return (swap ? swap_red_blue(v) : v) & 0xffffff;
}

template <bool swap>
static void row_24(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const uint32_t *s = src + x;
        uint64_t p0 = pixel_24<swap>(s[0]), p1 = pixel_24<swap>(s[1]);
        uint64_t p2 = pixel_24<swap>(s[2]), p3 = pixel_24<swap>(s[3]);
        uint64_t p4 = pixel_24<swap>(s[4]), p5 = pixel_24<swap>(s[5]);
        uint64_t p6 = pixel_24<swap>(s[6]), p7 = pixel_24<swap>(s[7]);
        uint64_t w[3] = {
            p0 | p1 << 24 | p2 << 48,
            p2 >> 16 | p3 << 8 | p4 << 32 | p5 << 56,
            p5 >> 8 | p6 << 16 | p7 << 40,
        };
        memcpy(dst + 3 * x, w, 24);
    }
    for (; x < width; x++) {
        uint32_t p = static_cast<uint32_t>(pixel_24<swap>(src[x]));
        unsigned char *d = dst + 3 * x;
        d[0] = static_cast<unsigned char>(p);
        d[1] = static_cast<unsigned char>(p >> 8);
        d[2] = static_cast<unsigned char>(p >> 16);
    }
}

static void row_xrgb8888(const uint32_t *src, int width, unsigned char *dst) {
    memcpy(dst, src, static_cast<size_t>(width) * 4);
}

void ptc_format_convert(ptc_format f, const uint32_t *src, int width, int height, void *dst,
                        size_t dst_pitch) {
    if (width <= 0 || height <= 0) return;
    void (*row)(const uint32_t *, int, unsigned char *) = nullptr;
    switch (f) {
        case ptc_format_xrgb8888:
            // The frame buffer's own format: one copy when the rows are packed.
            if (dst_pitch == static_cast<size_t>(width) * 4) {
                memcpy(dst, src, dst_pitch * static_cast<size_t>(height));
                return;
            }
            row = row_xrgb8888;
            break;
        case ptc_format_xbgr8888:
            row = row_xbgr8888;
            break;
        case ptc_format_rgb888:
            row = row_24<false>;
            break;
        case ptc_format_bgr888:
            row = row_24<true>;
            break;
        case ptc_format_rgb565:
            row = row_16<pack_rgb565>;
            break;
        case ptc_format_bgr565:
            row = row_16<pack_bgr565>;
            break;
        case ptc_format_rgb555:
            row = row_16<pack_rgb555>;
            break;
        case ptc_format_bgr555:
            row = row_16<pack_bgr555>;
            break;
        case ptc_format_none:
            return;
    }
    unsigned char *d = static_cast<unsigned char *>(dst);
    for (int y = 0; y < height; y++)
        row(src + static_cast<size_t>(y) * width, width, d + static_cast<size_t>(y) * dst_pitch);
}
