// Draws the programs' icon from the demo's own frame, at build time:
//   icon_draw OUT_DIR SIZE...
// The cube as the demo shows it at 0.5 rad (three sides showing, drawn by
// demo_draw into the display-less kit's frame buffer), with a dark outline
// that keeps it apart from any background (its white side vanishes on a light
// one without it) and a transparent margin around it. Writes
//   OUT_DIR/NxN.pam     the icon at each size, RGBA (PAM), for the menu's PNGs
//   OUT_DIR/kelvra.svg  the scalable icon: the frame's faces as polygons
//   OUT_DIR/ptc_x11_icon_data.cpp  the sizes up to 64 as _NET_WM_ICON's
//                       cardinals (task bars show no larger ones, and every
//                       window carries the property)
// Every size is drawn from the frame on its own: the cube fitted inside the
// margin, area-averaged, then outlined in whole pixels of that size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo.h"
#include "object.h"
#include "screen.h"

namespace {

constexpr double icon_angle = 0.5;
// The part of the frame that holds the cube at that angle.
constexpr int icon_crop_x = 192, icon_crop_y = 112, icon_crop_size = 256;
constexpr int icon_window_max = 64;
constexpr uint32_t icon_outline = 0x202020;

// A picture of premultiplied RGBA doubles (0..1).
struct icon_image {
    int size;
    std::vector<double> rgba;
};

double *icon_at(icon_image *im, int x, int y) {
    return &im->rgba[4 * (static_cast<size_t>(y) * static_cast<size_t>(im->size) + x)];
}

// The cube's pixels and their bounding box in the frame (black is nothing).
struct icon_source {
    int left, top, width, height;
};

uint32_t icon_pixel(int x, int y) {
    return screen_rows[y][x];
}

icon_source icon_find_cube() {
    int left = icon_crop_x + icon_crop_size, top = icon_crop_y + icon_crop_size, right = 0,
        bottom = 0;
    for (int y = icon_crop_y; y < icon_crop_y + icon_crop_size; y++)
        for (int x = icon_crop_x; x < icon_crop_x + icon_crop_size; x++)
            if (icon_pixel(x, y) != 0) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    return {left, top, right - left, bottom - top};
}

// The margin and the outline's width at a size, in its pixels.
int icon_margin(int size) {
    return std::max(1, size / 16);
}

int icon_outline_width(int size) {
    return std::max(1, (size + 20) / 40);
}

// The cube area-averaged into the square that the margin and the outline
// leave, centred: each output pixel the mean of the frame's area under it.
void icon_fit(const icon_source &src, icon_image *im) {
    int inner = im->size - 2 * (icon_margin(im->size) + icon_outline_width(im->size));
    double scale = static_cast<double>(inner) / std::max(src.width, src.height);
    double off_x = (im->size - src.width * scale) / 2, off_y = (im->size - src.height * scale) / 2;
    for (int y = 0; y < im->size; y++)
        for (int x = 0; x < im->size; x++) {
            // The output pixel's square in frame coordinates.
            double x0 = src.left + (x - off_x) / scale, x1 = src.left + (x + 1 - off_x) / scale;
            double y0 = src.top + (y - off_y) / scale, y1 = src.top + (y + 1 - off_y) / scale;
            double sum[4] = {0, 0, 0, 0};
            for (int sy = static_cast<int>(std::floor(y0)); sy < y1; sy++)
                for (int sx = static_cast<int>(std::floor(x0)); sx < x1; sx++) {
                    if (sx < src.left || sy < src.top || sx >= src.left + src.width ||
                        sy >= src.top + src.height)
                        continue;
                    uint32_t p = icon_pixel(sx, sy);
                    if (p == 0) continue;
                    double w = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) *
                               (std::min<double>(sy + 1, y1) - std::max<double>(sy, y0));
                    sum[0] += w * ((p >> 16) & 0xFF) / 255.0;
                    sum[1] += w * ((p >> 8) & 0xFF) / 255.0;
                    sum[2] += w * (p & 0xFF) / 255.0;
                    sum[3] += w;
                }
            double area = (x1 - x0) * (y1 - y0);
            for (int c = 0; c < 4; c++)
                icon_at(im, x, y)[c] = sum[c] / area;
        }
}

// The outline: under the cube, the dark colour wherever the cube lies within
// the outline's width (the cube's own coverage spread by a disc).
void icon_outline_under(icon_image *im) {
    int r = icon_outline_width(im->size);
    icon_image cube = *im;
    const double dark[3] = {((icon_outline >> 16) & 0xFF) / 255.0,
                            ((icon_outline >> 8) & 0xFF) / 255.0, (icon_outline & 0xFF) / 255.0};
    for (int y = 0; y < im->size; y++)
        for (int x = 0; x < im->size; x++) {
            double spread = 0;
            for (int dy = -r; dy <= r; dy++)
                for (int dx = -r; dx <= r; dx++) {
                    int sx = x + dx, sy = y + dy;
                    if (dx * dx + dy * dy > r * r || sx < 0 || sy < 0 || sx >= im->size ||
                        sy >= im->size)
                        continue;
                    spread = std::max(spread, icon_at(&cube, sx, sy)[3]);
                }
            double *p = icon_at(im, x, y);
            double under = spread * (1 - p[3]);  // the cube over the outline
            for (int c = 0; c < 3; c++)
                p[c] += under * dark[c];
            p[3] += under;
        }
}

// Straight (not premultiplied) 8-bit RGBA.
void icon_bytes(icon_image *im, int x, int y, uint8_t out[4]) {
    const double *p = icon_at(im, x, y);
    out[3] = static_cast<uint8_t>(std::lround(std::clamp(p[3], 0.0, 1.0) * 255));
    for (int c = 0; c < 3; c++)
        out[c] = p[3] > 0
                     ? static_cast<uint8_t>(std::lround(std::clamp(p[c] / p[3], 0.0, 1.0) * 255))
                     : 0;
}

bool icon_write_pam(icon_image *im, const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
            im->size, im->size);
    for (int y = 0; y < im->size; y++)
        for (int x = 0; x < im->size; x++) {
            uint8_t b[4];
            icon_bytes(im, x, y, b);
            fwrite(b, 1, 4, f);
        }
    bool written = !ferror(f);
    return fclose(f) == 0 && written;
}

// The convex hull (counter-clockwise, pixel corners) of the pixels of one
// colour: a face of the cube is a convex polygon, so its hull is its outline.
struct icon_point {
    long x, y;
};

long icon_cross(icon_point o, icon_point a, icon_point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

std::vector<icon_point> icon_hull(std::vector<icon_point> pts) {
    std::sort(pts.begin(), pts.end(),
              [](icon_point a, icon_point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](icon_point a, icon_point b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
    if (pts.size() < 3) return pts;
    std::vector<icon_point> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        while (k >= 2 && icon_cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            k--;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; i--) {
        while (k >= t && icon_cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            k--;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

std::string icon_svg_points(const std::vector<icon_point> &hull, const icon_source &src, double off,
                            double scale) {
    std::string s;
    char buf[64];
    for (const icon_point &p : hull) {
        snprintf(buf, sizeof buf, "%s%.2f,%.2f", s.empty() ? "" : " ",
                 off + (p.x - src.left) * scale, off + (p.y - src.top) * scale);
        s += buf;
    }
    return s;
}

// The SVG at 256 units: the faces as the frame shows them, each colour's
// pixels as one polygon, over the whole cube's outline stroked dark.
bool icon_write_svg(const icon_source &src, const std::string &path) {
    const int size = 256;
    int inner = size - 2 * (icon_margin(size) + icon_outline_width(size));
    double scale = static_cast<double>(inner) / std::max(src.width, src.height);
    double off = (size - std::max(src.width, src.height) * scale) / 2;
    std::vector<uint32_t> colours;
    std::vector<std::vector<icon_point>> corners;
    std::vector<icon_point> all;
    for (int y = src.top; y < src.top + src.height; y++)
        for (int x = src.left; x < src.left + src.width; x++) {
            uint32_t p = icon_pixel(x, y);
            if (p == 0) continue;
            size_t i = std::find(colours.begin(), colours.end(), p) - colours.begin();
            if (i == colours.size()) {
                colours.push_back(p);
                corners.emplace_back();
            }
            for (int c = 0; c < 4; c++) {
                icon_point q = {x + (c & 1), y + (c >> 1)};
                corners[i].push_back(q);
                all.push_back(q);
            }
        }
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return false;
    fprintf(f,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
            "viewBox=\"0 0 %d %d\">\n",
            size, size, size, size);
    fprintf(f,
            "  <polygon points=\"%s\" fill=\"#%06x\" stroke=\"#%06x\" stroke-width=\"%d\" "
            "stroke-linejoin=\"round\"/>\n",
            icon_svg_points(icon_hull(all), src, off, scale).c_str(), icon_outline, icon_outline,
            2 * icon_outline_width(size));
    for (size_t i = 0; i < colours.size(); i++)
        fprintf(f, "  <polygon points=\"%s\" fill=\"#%06x\"/>\n",
                icon_svg_points(icon_hull(corners[i]), src, off, scale).c_str(), colours[i]);
    fprintf(f, "</svg>\n");
    return fclose(f) == 0;
}

// The window icon's sizes as _NET_WM_ICON holds them: for each, width,
// height, then the pixels as 0xAARRGGBB, rows from the top.
bool icon_write_source(std::vector<icon_image> &images, const std::string &path) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return false;
    fprintf(f,
            "// Written by icon_draw: the window icon (_NET_WM_ICON's cardinals).\n"
            "#include \"ptc_x11_icon.h\"\n\n"
            "const uint32_t ptc_x11_icon[] = {\n");
    size_t length = 0;
    for (icon_image &im : images) {
        fprintf(f, "    %du, %du,\n", im.size, im.size);
        length += 2;
        for (int y = 0; y < im.size; y++) {
            fprintf(f, "   ");
            for (int x = 0; x < im.size; x++) {
                uint8_t b[4];
                icon_bytes(&im, x, y, b);
                fprintf(f, " 0x%02x%02x%02x%02xu,", b[3], b[0], b[1], b[2]);
            }
            fprintf(f, "\n");
            length += static_cast<size_t>(im.size);
        }
    }
    fprintf(f, "};\nconst size_t ptc_x11_icon_length = %zu;\n", length);
    return fclose(f) == 0;
}

icon_image icon_draw_size(const icon_source &src, int size) {
    icon_image im = {size, std::vector<double>(4 * static_cast<size_t>(size) * size)};
    icon_fit(src, &im);
    icon_outline_under(&im);
    return im;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 2; i < argc; i++) {
        int size = atoi(argv[i]);
        if (size < 8 || size > 1024) {
            fprintf(stderr, "icon_draw: not a size: %s\n", argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    if (sizes.empty()) {
        fputs("usage: icon_draw OUT_DIR SIZE...\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    if (!screen_open(640, 480)) return 1;
    object_load(&the_object);
    demo_draw(icon_angle);
    icon_source src = icon_find_cube();
    if (src.width <= 0 || src.height <= 0) {
        fputs("icon_draw: no cube in the frame\n", stderr);
        return 1;
    }
    bool ok = true;
    std::vector<icon_image> window;
    for (int size : sizes) {
        icon_image im = icon_draw_size(src, size);
        ok = ok && icon_write_pam(
                       &im, dir + "/" + std::to_string(size) + "x" + std::to_string(size) + ".pam");
        if (size <= icon_window_max) window.push_back(im);
    }
    ok = ok && icon_write_svg(src, dir + "/kelvra.svg") &&
         icon_write_source(window, dir + "/ptc_x11_icon_data.cpp");
    if (!ok) {
        fprintf(stderr, "icon_draw: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
