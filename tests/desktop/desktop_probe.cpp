// What the desktop tests ask of an X server or a picture, beyond the usual
// tools:
//   desktop_probe cursor                  prints the pointer's cursor image as
//                                         "WxH empty" (every pixel transparent)
//                                         or "WxH visible" (XFixes)
//   desktop_probe destroy WINDOW          destroys a window (of another client)
//   desktop_probe on-screen IN OUT R G B  IN (binary PPM) as a screen with R,
//                                         G, B bits a channel shows it, into OUT
// Status 0 on success, 1 on failure (with a line on stderr), 2 on bad usage.

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display_pattern.h"

namespace {

int probe_cursor() {
    Display *d = XOpenDisplay(nullptr);
    int event_base, error_base;
    if (!d || !XFixesQueryExtension(d, &event_base, &error_base)) {
        fputs("desktop_probe: no display with XFixes\n", stderr);
        return 1;
    }
    XFixesCursorImage *image = XFixesGetCursorImage(d);
    if (!image) {
        fputs("desktop_probe: no cursor image\n", stderr);
        return 1;
    }
    bool empty = true;
    for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height; i++)
        empty = empty && (image->pixels[i] & 0xff000000ul) == 0;
    printf("%dx%d %s\n", image->width, image->height, empty ? "empty" : "visible");
    XFree(image);
    XCloseDisplay(d);
    return 0;
}

int probe_destroy(const char *id) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        fputs("desktop_probe: no display\n", stderr);
        return 1;
    }
    XDestroyWindow(d, static_cast<Window>(strtoul(id, nullptr, 0)));
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

int probe_on_screen(const char *in, const char *out, int r, int g, int b) {
    FILE *f = fopen(in, "rb");
    int width = 0, height = 0, maxval = 0;
    if (!f || fscanf(f, "P6 %d %d %d", &width, &height, &maxval) != 3 || maxval != 255 ||
        fgetc(f) == EOF || width <= 0 || height <= 0) {
        fprintf(stderr, "desktop_probe: %s is not an 8-bit binary PPM\n", in);
        return 1;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    bool read = fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    fclose(f);
    if (!read) {
        fprintf(stderr, "desktop_probe: %s is short\n", in);
        return 1;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    if (!display_pattern_write_ppm(out, pixels.data(), width, height, r, g, b)) {
        fprintf(stderr, "desktop_probe: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "cursor") == 0) return probe_cursor();
    if (argc == 3 && strcmp(argv[1], "destroy") == 0) return probe_destroy(argv[2]);
    if (argc == 7 && strcmp(argv[1], "on-screen") == 0)
        return probe_on_screen(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    fputs("usage: desktop_probe cursor | destroy WINDOW | on-screen IN OUT R G B\n", stderr);
    return 2;
}
