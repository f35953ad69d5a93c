// fullscreen_vidmode: the X server's video modes (XFree86-VidModeExtension),
// for the fullscreen tests.
//   fullscreen_vidmode                   prints the current mode and viewport
//                                        as "WIDTHxHEIGHT+X+Y"
//   fullscreen_vidmode delete WxH        removes every listed mode of that
//                                        size (not the current one)
// Status 1 when the display or the extension is missing, or a mode could not
// be removed.
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdio>
#include <cstring>

static int vidmode_errors;

static int vidmode_on_error(Display *, XErrorEvent *) {
    vidmode_errors++;
    return 0;
}

static int vidmode_print(Display *d, int screen) {
    int dotclock = 0, x = 0, y = 0;
    XF86VidModeModeLine line{};
    if (!XF86VidModeGetModeLine(d, screen, &dotclock, &line) ||
        !XF86VidModeGetViewPort(d, screen, &x, &y))
        return 1;
    if (line.privsize > 0) XFree(line.c_private);
    printf("%dx%d+%d+%d\n", line.hdisplay, line.vdisplay, x, y);
    return 0;
}

static int vidmode_delete(Display *d, int screen, int width, int height) {
    int count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (!XF86VidModeGetAllModeLines(d, screen, &count, &modes)) return 1;
    XSetErrorHandler(vidmode_on_error);
    // The first is the current mode, which the server will not remove.
    for (int i = 1; i < count; i++)
        if (modes[i]->hdisplay == width && modes[i]->vdisplay == height)
            XF86VidModeDeleteModeLine(d, screen, modes[i]);
    XSync(d, False);
    XFree(modes);
    return vidmode_errors == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    int width = 0, height = 0;
    bool del = argc == 3 && strcmp(argv[1], "delete") == 0 &&
               sscanf(argv[2], "%dx%d", &width, &height) == 2;
    if (argc != 1 && !del) {
        fputs("usage: fullscreen_vidmode [delete WIDTHxHEIGHT]\n", stderr);
        return 2;
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        fputs("fullscreen_vidmode: cannot open the display\n", stderr);
        return 1;
    }
    int screen = DefaultScreen(d), events = 0, errors = 0;
    if (!XF86VidModeQueryExtension(d, &events, &errors)) {
        fputs("fullscreen_vidmode: no XFree86-VidModeExtension\n", stderr);
        return 1;
    }
    int status = del ? vidmode_delete(d, screen, width, height) : vidmode_print(d, screen);
    if (status != 0) fputs("fullscreen_vidmode: the server refused\n", stderr);
    XCloseDisplay(d);
    return status;
}
