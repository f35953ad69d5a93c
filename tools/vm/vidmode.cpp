// fullscreen_vidmode: prints the X server's current video mode and viewport
// as "WIDTHxHEIGHT+X+Y" (XFree86-VidModeExtension), for the tests to compare
// before and after a run. Status 1 when the display or the extension is
// missing.
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdio>

int main() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        fputs("fullscreen_vidmode: cannot open the display\n", stderr);
        return 1;
    }
    int screen = DefaultScreen(d), events = 0, errors = 0, dotclock = 0, x = 0, y = 0;
    XF86VidModeModeLine line{};
    if (!XF86VidModeQueryExtension(d, &events, &errors) ||
        !XF86VidModeGetModeLine(d, screen, &dotclock, &line) ||
        !XF86VidModeGetViewPort(d, screen, &x, &y)) {
        fputs("fullscreen_vidmode: no XFree86-VidModeExtension\n", stderr);
        return 1;
    }
    if (line.privsize > 0) XFree(line.c_private);
    printf("%dx%d+%d+%d\n", line.hdisplay, line.vdisplay, x, y);
    XCloseDisplay(d);
    return 0;
}
