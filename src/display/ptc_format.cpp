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
        case ptc_format_xrgb8888_opaque:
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
// an even address. The kept variant stores through the cache, for a row
// that is read again (the scaled conversion's scratch row).
template <typename pack, bool stream>
PTC_FORMAT_AVX2 static void row_16_avx2_stores(const uint32_t *src, int width, unsigned char *dst) {
    int x = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(dst);
    if (stream && at % 2 == 0) {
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

template <typename pack>
PTC_FORMAT_AVX2 static void row_16_avx2(const uint32_t *src, int width, unsigned char *dst) {
    row_16_avx2_stores<pack, true>(src, width, dst);
}

template <typename pack>
PTC_FORMAT_AVX2 static void row_16_avx2_kept(const uint32_t *src, int width, unsigned char *dst) {
    row_16_avx2_stores<pack, false>(src, width, dst);
}

// The copy of a converted row that streams like the conversion itself:
// bytes up to the first 32-byte boundary and after the last one go through
// memcpy, so any start and length work.
PTC_FORMAT_AVX2 static void copy_streaming(const unsigned char *src, size_t n, unsigned char *dst) {
    size_t head = (32 - reinterpret_cast<uintptr_t>(dst) % 32) % 32;
    if (head > n) head = n;
    memcpy(dst, src, head);
    size_t i = head;
    for (; i + 32 <= n; i += 32)
        _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)));
    memcpy(dst + i, src + i, n - i);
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

// A loop the compiler vectorises at every level.
static void row_xrgb8888_opaque(const uint32_t *src, int width, unsigned char *dst) {
    for (int x = 0; x < width; x++) {
        const uint32_t v = src[x] | 0xff000000u;
        memcpy(dst + 4 * x, &v, 4);
    }
}

// Widening a row k times for the scaled conversion: pixel i of the wide row
// is source pixel i / k. Each function writes pixels [first, first + n) of
// src's wide row into wide. Converting the wide row afterwards keeps every
// format's rule in its row function alone.
using widen_fn = void (*)(const uint32_t *src, int k, size_t first, int n, uint32_t *wide);

// Whole runs of a fixed factor: a loop the compiler vectorises for the
// baseline (SSE2) as fast as shuffles written out, so the plain and SSE2
// levels share it.
template <int k>
static void widen_runs(const uint32_t *s, int pixels, uint32_t *wide) {
    for (int x = 0; x < pixels; x++)
        for (int c = 0; c < k; c++)
            wide[x * k + c] = s[x];
}

static void widen_plain(const uint32_t *src, int k, size_t first, int n, uint32_t *wide) {
    const uint32_t *s = src + first / static_cast<size_t>(k);
    // The first run may have begun in an earlier piece.
    int run = k - static_cast<int>(first % static_cast<size_t>(k));
    int i = 0;
    if (run == k && k >= 2 && k <= 8) {
        using runs_fn = void (*)(const uint32_t *s, int pixels, uint32_t *wide);
        static const runs_fn runs[] = {widen_runs<2>, widen_runs<3>, widen_runs<4>, widen_runs<5>,
                                       widen_runs<6>, widen_runs<7>, widen_runs<8>};
        const int pixels = n / k;
        runs[k - 2](s, pixels, wide);
        s += pixels;
        i = pixels * k;
    }
    for (; i < n; s++, run = k) {
        const int end = n - i < run ? n : i + run;
        for (; i < end; i++)
            wide[i] = *s;
    }
}

#if PTC_FORMAT_X86
// Up to k = 8, from a source pixel boundary: eight source pixels make k
// vectors, lane j of vector v holding pixel (8v + j) / k (for k = 3, a
// third faster than the compiler's loop; the same for 2 and 4).
PTC_FORMAT_AVX2 static void widen_avx2(const uint32_t *src, int k, size_t first, int n,
                                       uint32_t *wide) {
    int i = 0;
    if (k <= 8 && first % static_cast<size_t>(k) == 0) {
        __m256i order[8];
        for (int v = 0; v < k; v++) {
            alignas(32) int lanes[8];
            for (int j = 0; j < 8; j++)
                lanes[j] = (8 * v + j) / k;
            order[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes));
        }
        const uint32_t *s = src + first / static_cast<size_t>(k);
        __m256i *w = reinterpret_cast<__m256i *>(wide);
        for (; i + 8 * k <= n; i += 8 * k, s += 8) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
            for (int v = 0; v < k; v++)
                _mm256_storeu_si256(w++, _mm256_permutevar8x32_epi32(p, order[v]));
        }
    }
    widen_plain(src, k, first + static_cast<size_t>(i), n - i, wide + i);
}
#endif

// The conversions of each format at each level; a level the build lacks
// falls back to the one below. avx2_kept is the AVX2 conversion with its
// stores through the cache where avx2 streams them, else avx2 itself.
struct level_rows {
    row_fn plain, sse2, avx2, avx2_kept;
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
#define PTC_FORMAT_ROWS_KEPT(plain, sse2, avx2, avx2_kept)                 \
    level_rows {                                                           \
        plain, PTC_FORMAT_SSE2_OR(sse2, plain),                            \
            PTC_FORMAT_AVX2_OR(avx2, PTC_FORMAT_SSE2_OR(sse2, plain)),     \
            PTC_FORMAT_AVX2_OR(avx2_kept, PTC_FORMAT_SSE2_OR(sse2, plain)) \
    }
#define PTC_FORMAT_ROWS(plain, sse2, avx2) PTC_FORMAT_ROWS_KEPT(plain, sse2, avx2, avx2)
#define PTC_FORMAT_ROWS_16(pack)                                                   \
    PTC_FORMAT_ROWS_KEPT(row_16_plain<pack>, row_16_sse2<pack>, row_16_avx2<pack>, \
                         row_16_avx2_kept<pack>)

#if PTC_FORMAT_X86
PTC_FORMAT_AVX2 static void fence_streaming_stores() {
    _mm_sfence();
}
#endif

static level_rows rows_of(ptc_format f) {
    switch (f) {
        case ptc_format_xrgb8888:
            return {row_xrgb8888, row_xrgb8888, row_xrgb8888, row_xrgb8888};
        case ptc_format_xrgb8888_opaque:
            return {row_xrgb8888_opaque, row_xrgb8888_opaque, row_xrgb8888_opaque,
                    row_xrgb8888_opaque};
        case ptc_format_xbgr8888:
            return PTC_FORMAT_ROWS(row_xbgr8888_plain, row_xbgr8888_sse2, row_xbgr8888_avx2);
        case ptc_format_rgb888:
            return PTC_FORMAT_ROWS(row_24_plain<false>, row_24_words<false>, row_24_avx2<false>);
        case ptc_format_bgr888:
            return PTC_FORMAT_ROWS(row_24_plain<true>, row_24_words<true>, row_24_avx2<true>);
        case ptc_format_rgb565:
            return PTC_FORMAT_ROWS_16(pack_rgb565);
        case ptc_format_bgr565:
            return PTC_FORMAT_ROWS_16(pack_bgr565);
        case ptc_format_rgb555:
            return PTC_FORMAT_ROWS_16(pack_rgb555);
        case ptc_format_bgr555:
            return PTC_FORMAT_ROWS_16(pack_bgr555);
        case ptc_format_none:
            break;
    }
    return {nullptr, nullptr, nullptr, nullptr};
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

// The conversion of a row at a level; kept: with its stores through the cache.
static row_fn row_at(const level_rows &rows, ptc_format_level level, bool kept) {
    if (level == ptc_format_level_avx2) return kept ? rows.avx2_kept : rows.avx2;
    return level == ptc_format_level_sse2 ? rows.sse2 : rows.plain;
}

// The copy of a converted row to another row of its block.
using copy_fn = void (*)(const unsigned char *src, size_t n, unsigned char *dst);

static void copy_cached(const unsigned char *src, size_t n, unsigned char *dst) {
    memcpy(dst, src, n);
}

void ptc_format_convert_scaled(ptc_format f, const uint32_t *src, size_t src_pitch, int width,
                               int height, int k, void *dst, size_t dst_pitch) {
    if (width <= 0 || height <= 0 || k <= 0) return;
    const level_rows rows = rows_of(f);
    const ptc_format_level level = ptc_format_level_now;
    unsigned char *d = static_cast<unsigned char *>(dst);
    if (k == 1) {
        // The frame buffer's own format: one copy when both are packed.
        if (f == ptc_format_xrgb8888 && src_pitch == static_cast<size_t>(width) &&
            dst_pitch == static_cast<size_t>(width) * 4) {
            memcpy(dst, src, dst_pitch * static_cast<size_t>(height));
            return;
        }
        const row_fn row = row_at(rows, level, false);
        if (!row) return;
        for (int y = 0; y < height; y++)
            row(src + static_cast<size_t>(y) * src_pitch, width,
                d + static_cast<size_t>(y) * dst_pitch);
    } else {
        // Each source row is widened and converted once, a piece at a time
        // (the scratch rows stay in the first-level cache), then copied to
        // the k rows of its block. A format whose conversion streams its
        // stores converts into a scratch row and streams the copies; the
        // others convert into the block's top row and copy that.
        const row_fn row = row_at(rows, level, true);
        if (!row) return;
        const bool streams = row != row_at(rows, level, false);
        widen_fn widen = widen_plain;
        copy_fn copy = copy_cached;
#if PTC_FORMAT_X86
        if (level == ptc_format_level_avx2) widen = widen_avx2;
        if (streams) copy = copy_streaming;
#endif
        const size_t bytes = static_cast<size_t>(ptc_format_bytes(f));
        const int piece_most = 2048;
        // Up to k = 8, pieces hold whole groups of eight source pixels,
        // the vector widenings' unit.
        const size_t piece =
            static_cast<size_t>(k <= 8 ? piece_most / (8 * k) * (8 * k) : piece_most);
        alignas(32) uint32_t wide[piece_most];
        alignas(32) unsigned char scratch[piece_most * 4];
        const size_t wide_width = static_cast<size_t>(k) * static_cast<size_t>(width);
        for (int y = 0; y < height; y++) {
            const uint32_t *s = src + static_cast<size_t>(y) * src_pitch;
            unsigned char *top = d + static_cast<size_t>(y) * static_cast<size_t>(k) * dst_pitch;
            for (size_t first = 0; first < wide_width; first += piece) {
                const int n =
                    static_cast<int>(wide_width - first < piece ? wide_width - first : piece);
                const size_t n_bytes = static_cast<size_t>(n) * bytes;
                unsigned char *at = top + first * bytes;
                widen(s, k, first, n, wide);
                unsigned char *converted = streams ? scratch : at;
                row(wide, n, converted);
                for (int r = streams ? 0 : 1; r < k; r++)
                    copy(converted, n_bytes, at + static_cast<size_t>(r) * dst_pitch);
            }
        }
    }
#if PTC_FORMAT_X86
    // Streaming stores are weakly ordered: all of them reach memory before
    // the caller has the server (or the screen) read the pixels.
    if (level == ptc_format_level_avx2) fence_streaming_stores();
#endif
}

void ptc_format_convert(ptc_format f, const uint32_t *src, int width, int height, void *dst,
                        size_t dst_pitch) {
    if (width <= 0) return;
    ptc_format_convert_scaled(f, src, static_cast<size_t>(width), width, height, 1, dst, dst_pitch);
}
