// Checks icons as users see them on any background:
//   icon_check FILE.pam...
// each a square RGBA picture (PAM; the menu's PNGs converted): a transparent
// margin of a sixteenth of its size (at least a pixel) all round, so the cube
// touches no edge; a dark outline, so every pixel at the cube's edge (drawn,
// beside one that is not) is dark, and a white side cannot melt into a light
// background; and the cube itself, its colours bright and opaque inside.
// Prints what fails, one line per file; status 1 if any does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct icon_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t *at(int x, int y) const {
        return &rgba[4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + x)];
    }
};

bool icon_read_pam(const char *path, icon_picture *pic, std::string *why) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        *why = "cannot open";
        return false;
    }
    char line[128];
    int depth = 0, maxval = 0;
    bool header = fgets(line, sizeof line, f) && strcmp(line, "P7\n") == 0;
    while (header && fgets(line, sizeof line, f) && strcmp(line, "ENDHDR\n") != 0) {
        sscanf(line, "WIDTH %d", &pic->width);
        sscanf(line, "HEIGHT %d", &pic->height);
        sscanf(line, "DEPTH %d", &depth);
        sscanf(line, "MAXVAL %d", &maxval);
    }
    if (!header || depth != 4 || maxval != 255 || pic->width <= 0 || pic->width > 4096 ||
        pic->height != pic->width) {
        fclose(f);
        *why = "not a square 8-bit RGBA PAM";
        return false;
    }
    pic->rgba.resize(4 * static_cast<size_t>(pic->width) * static_cast<size_t>(pic->height));
    bool read = fread(pic->rgba.data(), 1, pic->rgba.size(), f) == pic->rgba.size();
    fclose(f);
    if (!read) *why = "short";
    return read;
}

// The first fault found, or "".
std::string icon_fault(const icon_picture &p) {
    int n = p.width, margin = n / 16 > 1 ? n / 16 : 1;
    char buf[160];
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            bool in_margin = x < margin || y < margin || x >= n - margin || y >= n - margin;
            if (in_margin && p.at(x, y)[3] != 0) {
                snprintf(buf, sizeof buf, "pixel (%d,%d) in the %d-pixel margin is not transparent",
                         x, y, margin);
                return buf;
            }
        }
    int bright = 0;
    for (int y = 1; y < n - 1; y++)
        for (int x = 1; x < n - 1; x++) {
            const uint8_t *c = p.at(x, y);
            if (c[3] == 0) continue;
            bool edge = p.at(x - 1, y)[3] == 0 || p.at(x + 1, y)[3] == 0 ||
                        p.at(x, y - 1)[3] == 0 || p.at(x, y + 1)[3] == 0;
            int top = c[0] > c[1] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]);
            if (edge && top > 0x50) {
                snprintf(buf, sizeof buf,
                         "pixel (%d,%d) at the cube's edge is not dark: #%02x%02x%02x alpha %d", x,
                         y, c[0], c[1], c[2], c[3]);
                return buf;
            }
            if (c[3] == 255 && top >= 0xC0) bright++;
        }
    // The faces fill far more than the outline at every size.
    if (bright < n * n / 8) {
        snprintf(buf, sizeof buf, "only %d bright opaque pixels: no cube", bright);
        return buf;
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: icon_check FILE.pam...\n", stderr);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        icon_picture pic;
        std::string why;
        if (icon_read_pam(argv[i], &pic, &why)) why = icon_fault(pic);
        if (!why.empty()) {
            printf("%s: %s\n", argv[i], why.c_str());
            status = 1;
        }
    }
    return status;
}
