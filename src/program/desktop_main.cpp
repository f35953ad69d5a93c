// The desktop program's entry (demo_desktop, and kelvra, the command users
// type): its command line, then the demo's own main, unchanged. MODULE
// replaces the music the demo asks for; every message, ending and status
// after that is the demo's.
//   kelvra [--help | --version | [--] MODULE]
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sound_module.h"

// The demo's main (src/demo/main.cpp), compiled under this name for this
// program.
int demo_main();

namespace {

const char desktop_help[] =
    "Usage: %s [MODULE]\n"
    "Shows the Kelvra demo on the desktop's screen: while a tracker module plays,\n"
    "a cube turns, drawn in software and scaled to fill the screen, for about 41\n"
    "seconds. F11 leaves fullscreen for a 640x480 window and goes back; Escape or\n"
    "closing the window ends it.\n"
    "\n"
    "MODULE is the music to play: a module file of any kind libopenmpt reads (XM,\n"
    "MOD, S3M, IT and many more). Without it, test.xm in the working directory is\n"
    "played, else the copy installed with the program.\n"
    "\n"
    "Options:\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n";

const char desktop_usage_line[] = "usage: %s [MODULE] (--help for more)\n";

// A bad command line: one line saying why, the usage line, status 2.
int desktop_refuse(const char *why, const char *arg) {
    fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, why, arg);
    fprintf(stderr, desktop_usage_line, program_invocation_short_name);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const char *module = nullptr;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (options && strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && strcmp(arg, "--help") == 0) {
            printf(desktop_help, program_invocation_short_name);
            return 0;
        } else if (options && strcmp(arg, "--version") == 0) {
            printf("%s (Kelvra) %s\n", program_invocation_short_name, KELVRA_VERSION);
            return 0;
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            return desktop_refuse("unknown option", arg);
        } else if (module) {
            return desktop_refuse("one module at most", arg);
        } else {
            module = arg;
        }
    }
    if (module) sound_module_choose(module);
    return demo_main();
}
