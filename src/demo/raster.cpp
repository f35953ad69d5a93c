#include "raster.h"

#include <cstring>
#include <utility>

#include "screen.h"

// |a - b| for any two int32, exactly: the difference itself may not fit.
static uint32_t raster_distance(int32_t a, int32_t b) {
    return a >= b ? static_cast<uint32_t>(a) - static_cast<uint32_t>(b)
                  : static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
}

// Rows that both the edge tables and the frame buffer hold.
static int32_t raster_rows() {
    if (screen_height < 0) return 0;
    return screen_height < raster_table_rows ? screen_height : raster_table_rows;
}

// a * b = *q * m + *r with 0 <= *r < m, for 0 <= a < m <= 2^30 and b >= 0.
// Doubling and adding over the bits of b keeps every value below 2m, so no
// product wider than 32 bits is ever formed.
static void raster_muldiv(int32_t a, int32_t b, int32_t m, int32_t *q, int32_t *r) {
    int32_t quot = 0, rem = 0;
    for (int bit = 30; bit >= 0; bit--) {
        quot *= 2;
        rem *= 2;
        if (rem >= m) {
            rem -= m;
            quot++;
        }
        if ((b >> bit) & 1) {
            rem += a;
            if (rem >= m) {
                rem -= m;
                quot++;
            }
        }
    }
    *q = quot;
    *r = rem;
}

// The error walk of edges and lines: over `steps` steps (rows of an edge,
// major steps of a line) the minor coordinate makes `moves` unit moves, each
// when the error is not negative. 0 <= moves, 1 <= steps, both at most
// raster_max_extent, so 2 * moves and 2 * steps fit.
struct raster_walk {
    int32_t moved;  // unit moves made before the current step
    int32_t error;  // the error at the start of the current step
};

// The walk as it stands at step k (0 <= k < steps), without taking the k
// steps: off-screen rows cost nothing. After k steps the walk has made
// floor((2 * moves * k + steps) / (2 * steps)) moves, and its error is
// 2 * moves - steps + 2 * moves * k - 2 * steps * moved.
static void raster_walk_at(int32_t moves, int32_t steps, int32_t k, raster_walk *out) {
    int32_t q = moves / steps, r = moves % steps;
    int32_t hq, hr;  // r * k = hq * steps + hr
    raster_muldiv(r, k, steps, &hq, &hr);
    int32_t carry = 2 * hr >= steps ? 1 : 0;
    out->moved = q * k + hq + carry;
    out->error = (2 * moves - steps) + 2 * (hr - steps * carry);
}

// One step: while the error is not negative, one move and 2 * steps off the
// error; then 2 * moves onto it. Past one move the count is taken by
// division, so a nearly flat edge with many moves per row costs no more than
// a steep one. Returns the moves made.
static int32_t raster_advance(raster_walk *w, int32_t moves, int32_t steps) {
    int32_t count = 0;
    if (w->error >= 0) {
        int32_t two_steps = 2 * steps;
        if (w->error < two_steps) {
            count = 1;
            w->error -= two_steps;
        } else {
            count = w->error / two_steps + 1;
            w->error = w->error % two_steps - two_steps;
        }
    }
    w->error += 2 * moves;
    w->moved += count;
    return count;
}

// trace_edge for an edge whose entry 0 is the row `first`, storing only the
// entries of rows lo .. hi - 1 (absolute rows, inside the table). The walk
// starts at the lower end, so the rows below hi are skipped by jumping.
static void raster_trace(int32_t *table, int32_t first, int32_t xu, int32_t xl, int32_t n,
                         int32_t lo, int32_t hi) {
    if (n <= 0) return;
    int32_t i_lo = lo > first ? lo - first : 0;
    int32_t i_hi = hi - first < n ? hi - first : n;
    if (i_lo >= i_hi) return;

    int32_t d = xl - xu;
    int32_t ad = d < 0 ? -d : d;
    int32_t step = d < 0 ? -1 : 1;
    raster_walk w;
    raster_walk_at(ad, n, n - i_hi, &w);
    int32_t x = xl - step * w.moved;
    for (int32_t i = i_hi - 1; i >= i_lo; i--) {
        table[first + i] = x;
        x -= step * raster_advance(&w, ad, n);
    }
}

void trace_edge(int32_t *t, int32_t xu, int32_t xl, int32_t n) {
    if (n > raster_max_extent || raster_distance(xu, xl) > raster_max_extent) return;
    raster_trace(t, 0, xu, xl, n, 0, n);
}

// A span is one run of stores into a row. At -O3 a plain fill loop is
// vectorised too, but four pixels a trip and then up to three single stores;
// blocks of eight pixels copied whole become wide stores, and the last block
// may overlap the one before it, so a span of eight or more has no
// pixel-by-pixel tail. On the cube's short spans that draws the cube in
// about a quarter less time; large triangles fill at memory speed either way.
static void raster_fill(uint32_t *p, int32_t count, uint32_t color) {
    uint32_t block[8];
    for (uint32_t &v : block)
        v = color;
    if (count < 8) {
        for (int32_t i = 0; i < count; i++)
            p[i] = color;
        return;
    }
    int32_t i = 0;
    for (; count - i > 8; i += 8)
        memcpy(p + i, block, sizeof block);
    memcpy(p + count - 8, block, sizeof block);
}

// Flattened: the row loops then store straight into the frame buffer instead
// of making a call and a line_segment per span.
[[gnu::flatten]] void fill_triangle(const triangle *t) {
    // Every ordered pair, i = j included, swapped on a strictly smaller y:
    // afterwards p[0].y <= p[1].y <= p[2].y. Only the pointers move.
    const screen_point *p[3] = {&t->points[0], &t->points[1], &t->points[2]};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (p[i]->y < p[j]->y) std::swap(p[i], p[j]);
    const screen_point *p0 = p[0], *p1 = p[1], *p2 = p[2];

    // Too large for exact 32-bit arithmetic: the edge walk keeps twice the
    // rows and twice the columns of an edge in its error term. Drawing such
    // a triangle at all would mean drawing it wrong.
    if (raster_distance(p2->y, p0->y) > raster_max_extent ||
        raster_distance(p0->x, p1->x) > raster_max_extent ||
        raster_distance(p0->x, p2->x) > raster_max_extent ||
        raster_distance(p1->x, p2->x) > raster_max_extent)
        return;

    // Only the rows inside the frame buffer are traced and drawn; each table
    // entry they read is exactly what the full walk would have stored.
    int32_t ya = p0->y > 0 ? p0->y : 0;
    int32_t yb = p2->y < raster_rows() ? p2->y : raster_rows();
    if (ya >= yb) return;  // also all three corners on one row

    int32_t a[raster_table_rows], b[raster_table_rows], c[raster_table_rows];
    int32_t n = p2->y - p0->y;
    if (p0->y == p1->y) {
        raster_trace(a, p0->y, p0->x, p2->x, n, ya, yb);
        raster_trace(b, p1->y, p1->x, p2->x, n, ya, yb);
        for (int32_t y = ya; y < yb; y++)
            draw_segment(a[y], y, b[y], y, t->color);
    } else if (p1->y == p2->y) {
        raster_trace(a, p0->y, p0->x, p1->x, p1->y - p0->y, ya, yb);
        raster_trace(b, p0->y, p0->x, p2->x, n, ya, yb);
        for (int32_t y = ya; y < yb; y++)
            draw_segment(a[y], y, b[y], y, t->color);
    } else {
        raster_trace(a, p0->y, p0->x, p1->x, p1->y - p0->y, ya, yb);
        raster_trace(b, p0->y, p0->x, p2->x, n, ya, yb);
        raster_trace(c, p1->y, p1->x, p2->x, p2->y - p1->y, ya, yb);
        int32_t ym = p1->y < yb ? p1->y : yb;
        int32_t y = ya;
        for (; y < ym; y++)
            draw_segment(a[y], y, b[y], y, t->color);
        for (; y < yb; y++)
            draw_segment(c[y], y, b[y], y, t->color);
    }
}

void draw_segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t color) {
    line_segment s = {x0, y0, x1, y1, color};
    draw_line(&s);
}

// Both ends included, whichever comes first; clipped to the row.
static void raster_span(int32_t y, int32_t x0, int32_t x1, uint32_t color) {
    if (y < 0 || y >= screen_height) return;
    if (x0 > x1) std::swap(x0, x1);
    if (x1 < 0 || x0 >= screen_width) return;
    if (x0 < 0) x0 = 0;
    if (x1 >= screen_width) x1 = screen_width - 1;
    raster_fill(screen_rows[y] + x0, x1 - x0 + 1, color);
}

// The steps k of [0, major) at which c0 + s * k lies in [0, size), as
// [*lo, *hi); 0 when there are none. Distances are taken unsigned, since
// c0 and size may lie anywhere in the int32 range.
static int raster_window(int32_t c0, int32_t s, int32_t major, int32_t size, int32_t *lo,
                         int32_t *hi) {
    uint32_t l, h;
    if (s > 0) {
        if (c0 >= size) return 0;
        l = c0 < 0 ? raster_distance(0, c0) : 0;
        h = raster_distance(size, c0);
    } else {
        if (c0 < 0) return 0;
        l = c0 >= size ? raster_distance(c0, size) + 1 : 0;
        h = raster_distance(c0, -1);
    }
    uint32_t m = static_cast<uint32_t>(major);
    if (h > m) h = m;
    if (l >= h) return 0;
    *lo = static_cast<int32_t>(l);
    *hi = static_cast<int32_t>(h);
    return 1;
}

// A line over two or more rows, out of line so that draw_line stays small
// enough to be inlined into the triangle's row loops.
[[gnu::noinline]] static void raster_line(const line_segment *s) {
    uint32_t color = static_cast<uint32_t>(s->color);
    // Refused beyond the extent for the same reason as a triangle: the
    // error term holds twice the major distance.
    if (raster_distance(s->x1, s->x0) > raster_max_extent ||
        raster_distance(s->y1, s->y0) > raster_max_extent)
        return;

    int32_t adx = static_cast<int32_t>(raster_distance(s->x1, s->x0));
    int32_t ady = static_cast<int32_t>(raster_distance(s->y1, s->y0));
    int32_t sx = s->x1 - s->x0 > 0 ? 1 : -1;
    int32_t sy = s->y1 - s->y0 > 0 ? 1 : -1;
    // y is the major axis only when strictly steeper; a diagonal runs in x.
    bool y_major = ady > adx;
    int32_t major = y_major ? ady : adx, minor = y_major ? adx : ady;
    int32_t c = y_major ? s->y0 : s->x0, sc = y_major ? sy : sx;
    int32_t m = y_major ? s->x0 : s->y0, sm = y_major ? sx : sy;
    int32_t major_size = y_major ? screen_height : screen_width;
    int32_t minor_size = y_major ? screen_width : screen_height;

    // Only the steps whose major coordinate is on the frame buffer are
    // walked; the minor coordinate is checked per pixel. The end point is
    // never drawn: exactly `major` pixels on an unbounded canvas.
    int32_t k_lo, k_hi;
    if (!raster_window(c, sc, major, major_size, &k_lo, &k_hi)) return;
    raster_walk w;
    raster_walk_at(minor, major, k_lo, &w);
    c += sc * k_lo;
    m += sm * w.moved;
    for (int32_t k = k_lo; k < k_hi; k++) {
        if (m >= 0 && m < minor_size) {
            if (y_major)
                screen_rows[c][m] = color;
            else
                screen_rows[m][c] = color;
        }
        m += sm * raster_advance(&w, minor, major);
        c += sc;
    }
}

void draw_line(const line_segment *s) {
    if (s->y0 == s->y1)
        raster_span(s->y0, s->x0, s->x1, static_cast<uint32_t>(s->color));
    else
        raster_line(s);
}
