#include "ptc_format.h"

#include <cstring>

#include "ptc_format_level.h"

#if defined(__x86_64__) || defined(__i386__)
#define PTC_FORMAT_X86 1
#include <immintrin.h>
#define PTC_FORMAT_AVX2 [[gnu::target("avx2")]]
#else
#define PTC_FORMAT_X86 0
#endif

// Every scalar store goes through memcpy and every vector store is unaligned
// unless it is a streaming one: the destination (a shared image or a DGA
// frame buffer line) need not be aligned for the pixel type.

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
// bits fall under its mask. (shift, mask) for red, green, blue. The same
// formula four and eight pixels at a time.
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
#if PTC_FORMAT_X86
    template <int shift>
    PTC_FORMAT_AVX2 static inline __m256i move8(__m256i v) {
        if constexpr (shift >= 0)
            return _mm256_srli_epi32(v, shift);
        else
            return _mm256_slli_epi32(v, -shift);
    }
    PTC_FORMAT_AVX2 static inline __m256i pixel8(__m256i v) {
        const __m256i r = _mm256_and_si256(move8<rs>(v), _mm256_set1_epi32(static_cast<int>(rm)));
        const __m256i g = _mm256_and_si256(move8<gs>(v), _mm256_set1_epi32(static_cast<int>(gm)));
        const __m256i b = _mm256_and_si256(move8<bs>(v), _mm256_set1_epi32(static_cast<int>(bm)));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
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

// Each row function converts width pixels of src into dst. The span ones
// convert pixels [from, to): the whole row at the plain level, the head and
// the tail of the vector ones.
using row_fn = void (*)(const uint32_t *src, int width, unsigned char *dst);

// 16 bits.

template <typename pack>
static void span_16(const uint32_t *src, int from, int to, unsigned char *dst) {
    for (int x = from; x < to; x++) {
        uint16_t p = static_cast<uint16_t>(pack::pixel(src[x]));
        memcpy(dst + 2 * x, &p, 2);
    }
}

template <typename pack>
static void row_16_plain(const uint32_t *src, int width, unsigned char *dst) {
    span_16<pack>(src, 0, width, dst);
}

#ifdef __SSE2__
template <typename pack>
static void row_16_sse2(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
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
    span_16<pack>(src, x, width, dst);
}
#endif

#if PTC_FORMAT_X86
// Sixteen pixels a step: the values fit in 16 bits, so the unsigned pack is
// exact; it interleaves the two inputs by 128-bit lane, and the permute puts
// the four 64-bit quarters back in pixel order.
template <typename pack>
PTC_FORMAT_AVX2 static inline __m256i pixel16(const uint32_t *src) {
    __m256i a = pack::pixel8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src)));
    __m256i b = pack::pixel8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 8)));
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xd8);
}

// Streaming stores: the server (or the screen) reads the image, not this
// program, so the pixels need not pass through the cache; measured faster
// into a shared image together with three images in turn. They need a
// 32-byte aligned destination, which whole 16-bit pixels reach only from
// an even address.
template <typename pack>
PTC_FORMAT_AVX2 static void row_16_avx2(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(dst);
    if (at % 2 == 0) {
        int head = static_cast<int>((32 - at % 32) % 32 / 2);
        x = head < width ? head : width;
        span_16<pack>(src, 0, x, dst);
        for (; x + 16 <= width; x += 16)
            _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + 2 * x), pixel16<pack>(src + x));
    } else {
        for (; x + 16 <= width; x += 16)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 2 * x), pixel16<pack>(src + x));
    }
    span_16<pack>(src, x, width, dst);
}
#endif

// 32 bits, red and blue swapped. Plain stores: as for the copy, streaming
// stores measured slower (x0.7 on a BGR screen), with the server's copy of
// the image then reading it from memory.

static void span_xbgr8888(const uint32_t *src, int from, int to, unsigned char *dst) {
    for (int x = from; x < to; x++) {
        uint32_t p = swap_red_blue(src[x]);
        memcpy(dst + 4 * x, &p, 4);
    }
}

static void row_xbgr8888_plain(const uint32_t *src, int width, unsigned char *dst) {
    span_xbgr8888(src, 0, width, dst);
}

#ifdef __SSE2__
static void row_xbgr8888_sse2(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * x), pack_xbgr8888::pixel4(v));
    }
    span_xbgr8888(src, x, width, dst);
}
#endif

#if PTC_FORMAT_X86
// One byte shuffle a step; -128 clears the unused top byte, as the masks do.
PTC_FORMAT_AVX2 static void row_xbgr8888_avx2(const uint32_t *src, int width, unsigned char *dst) {
    const __m256i order =
        _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128,  //
                         2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 4 * x),
                            _mm256_shuffle_epi8(v, order));
    }
    span_xbgr8888(src, x, width, dst);
}
#endif

// 24 bits packed, little-endian: the low three bytes of each (already
// ordered) pixel value. Plain stores, as for the 32-bit formats that the
// server copies just the same.

template <bool swap>
static inline uint64_t pixel_24(uint32_t v) {
    return (swap ? swap_red_blue(v) : v) & 0xffffff;
}

template <bool swap>
static void span_24(const uint32_t *src, int from, int to, unsigned char *dst) {
    for (int x = from; x < to; x++) {
        uint32_t p = static_cast<uint32_t>(pixel_24<swap>(src[x]));
        unsigned char *d = dst + 3 * x;
        d[0] = static_cast<unsigned char>(p);
        d[1] = static_cast<unsigned char>(p >> 8);
        d[2] = static_cast<unsigned char>(p >> 16);
    }
}

template <bool swap>
static void row_24_plain(const uint32_t *src, int width, unsigned char *dst) {
    span_24<swap>(src, 0, width, dst);
}

// The baseline: eight pixels fill three 64-bit words exactly.
template <bool swap>
static void row_24_words(const uint32_t *src, int width, unsigned char *dst) {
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
    span_24<swap>(src, x, width, dst);
}

#if PTC_FORMAT_X86
// Eight pixels a step: the shuffle packs each 128-bit lane's four pixels
// into its low 12 bytes (in the screen's order), the permute joins the two
// lanes' 12 bytes, and 16 + 8 bytes are stored so nothing past the row is
// touched.
template <bool swap>
PTC_FORMAT_AVX2 static void row_24_avx2(const uint32_t *src, int width, unsigned char *dst) {
    const __m256i order =
        swap ? _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128,  //
                                2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128)
             : _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128,  //
                                0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x));
        v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, order), join);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 3 * x), _mm256_castsi256_si128(v));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 3 * x + 16),
                         _mm256_extracti128_si256(v, 1));
    }
    span_24<swap>(src, x, width, dst);
}
#endif

static void row_xrgb8888(const uint32_t *src, int width, unsigned char *dst) {
    memcpy(dst, src, static_cast<size_t>(width) * 4);
}

// The conversions of each format at each level; a level the build lacks
// falls back to the one below.
struct level_rows {
    row_fn plain, sse2, avx2;
};

#ifdef __SSE2__
#define PTC_FORMAT_SSE2_OR(f, below) f
#else
#define PTC_FORMAT_SSE2_OR(f, below) below
#endif
#if PTC_FORMAT_X86
#define PTC_FORMAT_AVX2_OR(f, below) f
#else
#define PTC_FORMAT_AVX2_OR(f, below) below
#endif
#define PTC_FORMAT_ROWS(plain, sse2, avx2)                            \
    level_rows {                                                      \
        plain, PTC_FORMAT_SSE2_OR(sse2, plain),                       \
            PTC_FORMAT_AVX2_OR(avx2, PTC_FORMAT_SSE2_OR(sse2, plain)) \
    }

#if PTC_FORMAT_X86
PTC_FORMAT_AVX2 static void fence_streaming_stores() {
    _mm_sfence();
}
#endif

static level_rows rows_of(ptc_format f) {
    switch (f) {
        case ptc_format_xrgb8888:
            return {row_xrgb8888, row_xrgb8888, row_xrgb8888};
        case ptc_format_xbgr8888:
            return PTC_FORMAT_ROWS(row_xbgr8888_plain, row_xbgr8888_sse2, row_xbgr8888_avx2);
        case ptc_format_rgb888:
            return PTC_FORMAT_ROWS(row_24_plain<false>, row_24_words<false>, row_24_avx2<false>);
        case ptc_format_bgr888:
            return PTC_FORMAT_ROWS(row_24_plain<true>, row_24_words<true>, row_24_avx2<true>);
        case ptc_format_rgb565:
            return PTC_FORMAT_ROWS(row_16_plain<pack_rgb565>, row_16_sse2<pack_rgb565>,
                                   row_16_avx2<pack_rgb565>);
        case ptc_format_bgr565:
            return PTC_FORMAT_ROWS(row_16_plain<pack_bgr565>, row_16_sse2<pack_bgr565>,
                                   row_16_avx2<pack_bgr565>);
        case ptc_format_rgb555:
            return PTC_FORMAT_ROWS(row_16_plain<pack_rgb555>, row_16_sse2<pack_rgb555>,
                                   row_16_avx2<pack_rgb555>);
        case ptc_format_bgr555:
            return PTC_FORMAT_ROWS(row_16_plain<pack_bgr555>, row_16_sse2<pack_bgr555>,
                                   row_16_avx2<pack_bgr555>);
        case ptc_format_none:
            break;
    }
    return {nullptr, nullptr, nullptr};
}

ptc_format_level ptc_format_level_best() {
#if PTC_FORMAT_X86
    __builtin_cpu_init();  // may run before the library's own start-up code
    if (__builtin_cpu_supports("avx2")) return ptc_format_level_avx2;
#endif
#ifdef __SSE2__
    return ptc_format_level_sse2;
#else
    return ptc_format_level_plain;
#endif
}

static ptc_format_level ptc_format_level_now = ptc_format_level_best();

ptc_format_level ptc_format_level_current() {
    return ptc_format_level_now;
}

bool ptc_format_level_force(ptc_format_level level) {
    if (level < ptc_format_level_plain || level > ptc_format_level_best()) return false;
    ptc_format_level_now = level;
    return true;
}

void ptc_format_convert(ptc_format f, const uint32_t *src, int width, int height, void *dst,
                        size_t dst_pitch) {
    if (width <= 0 || height <= 0) return;
    // The frame buffer's own format: one copy when the rows are packed.
    if (f == ptc_format_xrgb8888 && dst_pitch == static_cast<size_t>(width) * 4) {
        memcpy(dst, src, dst_pitch * static_cast<size_t>(height));
        return;
    }
    const level_rows rows = rows_of(f);
    row_fn row = ptc_format_level_now == ptc_format_level_avx2   ? rows.avx2
                 : ptc_format_level_now == ptc_format_level_sse2 ? rows.sse2
                                                                 : rows.plain;
    if (!row) return;
    unsigned char *d = static_cast<unsigned char *>(dst);
    for (int y = 0; y < height; y++)
        row(src + static_cast<size_t>(y) * width, width, d + static_cast<size_t>(y) * dst_pitch);
#if PTC_FORMAT_X86
    // Streaming stores are weakly ordered: all of them reach memory before
    // the caller has the server (or the screen) read the pixels.
    if (ptc_format_level_now == ptc_format_level_avx2) fence_streaming_stores();
#endif
}
