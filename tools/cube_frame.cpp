// Renders one frame of the demo, without a display, into an image file:
//   cube_frame ANGLE OUT.ppm
// ANGLE in radians turns the cube about all three axes, as the frame step
// does at that many seconds into the run. The picture is drawn by the demo's
// own code (demo_draw) into the frame buffer that screen_open sets up, over
// the display-less kit.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "demo.h"
#include "object.h"
#include "ppm.h"
#include "screen.h"

enum { cube_frame_width = 640, cube_frame_height = 480 };

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: cube_frame ANGLE OUT.ppm\n", stderr);
        return 2;
    }
    char *end;
    errno = 0;
    double angle = strtod(argv[1], &end);
    if (end == argv[1] || *end || errno) {
        fprintf(stderr, "cube_frame: not an angle: %s\n", argv[1]);
        return 2;
    }

    if (!screen_open(cube_frame_width, cube_frame_height)) return 1;
    object_load(&the_object);
    demo_draw(angle);

    if (!ppm_write(screen_pixels, screen_width, screen_height, screen_width, argv[2])) {
        fprintf(stderr, "cube_frame: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
