/*
 * Computes expected pixels for triangles and lines by working out each row or step directly from
 * the end points, so no rounding error carries over from one to the next. Results go into the
 * caller's image, which must already hold width * height pixels; anything outside is dropped. The
 * drawing functions do not consult the refusal checks, so callers ask those first.
 */
#include "reference.h"

#include <algorithm>

static int64_t reference_abs(int64_t v) {
    return v < 0 ? -v : v;
}

// Needs n > 0. The distance is rounded before the sign is applied, so mirrored edges round alike:
// 4 to 2 over 2 rows gives 3 at k = 0, and 0 to 2 gives 1. At k = n - 1 the result is exactly xl.
int64_t reference_edge(int64_t xu, int64_t xl, int64_t n, int64_t k) {
    int64_t d = xl - xu;
    int64_t num = reference_abs(d) * (k + 1);
    int64_t offset = (2 * num + n - 1) / (2 * n);  // num / n to nearest, halves down
    return d < 0 ? xu - offset : xu + offset;
}

static void reference_span(int64_t y, int64_t x0, int64_t x1, uint32_t color, int32_t width,
                           int32_t height, std::vector<uint32_t> *pixels) {
    if (y < 0 || y >= height) return;
    // Callers pass the ends in either order; both are drawn.
    if (x0 > x1) std::swap(x0, x1);
    for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, width - 1); x++)
        (*pixels)[y * width + x] = color;
}

void reference_triangle(const triangle *t, int32_t width, int32_t height,
                        std::vector<uint32_t> *pixels) {
    screen_point p[3] = {t->points[0], t->points[1], t->points[2]};
    std::stable_sort(p, p + 3,
                     [](const screen_point &l, const screen_point &r) { return l.y < r.y; });
    int64_t x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
    uint32_t color = static_cast<uint32_t>(t->color);
    // Row y2 is left out, so a triangle of no height never reaches the divisions by row count.
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y2, height); y++) {
        int64_t left, right;
        if (y0 == y1) {
            left = reference_edge(x0, x2, y2 - y0, y - y0);
            right = reference_edge(x1, x2, y2 - y0, y - y0);
        } else if (y1 == y2 || y < y1) {
            left = reference_edge(x0, x1, y1 - y0, y - y0);
            right = reference_edge(x0, x2, y2 - y0, y - y0);
        } else {
            // For (0,0), (6,3), (2,6), row 3 gives left 5 and right 1, which reference_span swaps.
            left = reference_edge(x1, x2, y2 - y1, y - y1);
            right = reference_edge(x0, x2, y2 - y0, y - y0);
        }
        reference_span(y, left, right, color, width, height, pixels);
    }
}

void reference_line(const line_segment *s, int32_t width, int32_t height,
                    std::vector<uint32_t> *pixels) {
    uint32_t color = static_cast<uint32_t>(s->color);
    if (s->y0 == s->y1) {
        reference_span(s->y0, s->x0, s->x1, color, width, height, pixels);
        return;
    }
    int64_t dx = int64_t{s->x1} - s->x0, dy = int64_t{s->y1} - s->y0;
    // A tie counts as x-major. Since dy is not 0 here, major is at least 1 and can be divided by.
    bool y_major = reference_abs(dy) > reference_abs(dx);
    int64_t major = y_major ? reference_abs(dy) : reference_abs(dx);
    int64_t minor = y_major ? reference_abs(dx) : reference_abs(dy);
    int64_t c0 = y_major ? s->y0 : s->x0, sc = (y_major ? dy : dx) > 0 ? 1 : -1;
    int64_t m0 = y_major ? s->x0 : s->y0, sm = (y_major ? dx : dy) > 0 ? 1 : -1;
    int64_t size = y_major ? height : width;
    // Only the steps whose major coordinate is inside the window.
    int64_t k_lo = sc > 0 ? -c0 : c0 - size + 1, k_hi = sc > 0 ? size - c0 : c0 + 1;
    // From x = -4 rightward, k starts at 4; stopping before major leaves out the end point.
    for (int64_t k = std::max<int64_t>(k_lo, 0); k < std::min(k_hi, major); k++) {
        int64_t c = c0 + sc * k;
        // The exact position, to nearest, halves toward the end point.
        int64_t m = m0 + sm * ((2 * minor * k + major) / (2 * major));
        int64_t x = y_major ? m : c, y = y_major ? c : m;
        if (x >= 0 && x < width && y >= 0 && y < height) (*pixels)[y * width + x] = color;
    }
}

// The 64-bit parameters keep INT32_MAX - INT32_MIN from overflowing. A distance equal to the limit
// is still accepted.
static bool reference_beyond(int64_t a, int64_t b) {
    return reference_abs(a - b) > raster_max_extent;
}

bool reference_triangle_refused(const triangle *t) {
    const screen_point *p = t->points;
    int64_t ylo = std::min({p[0].y, p[1].y, p[2].y}), yhi = std::max({p[0].y, p[1].y, p[2].y});
    return reference_beyond(ylo, yhi) || reference_beyond(p[0].x, p[1].x) ||
           reference_beyond(p[0].x, p[2].x) || reference_beyond(p[1].x, p[2].x);
}

// Horizontal lines are never refused, however long, because they are drawn as one clipped span.
bool reference_line_refused(const line_segment *s) {
    return s->y0 != s->y1 && (reference_beyond(s->x0, s->x1) || reference_beyond(s->y0, s->y1));
}
