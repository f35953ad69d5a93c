/*
 * Ends the program, running its hook before the display is closed.
 */
#include "ptc_quit.h"

#include <cstdlib>

#include "ptc.h"

void ptc_quit() {
    ptc_cleanup_callback();
    ptc_close_display();
    exit(0);
}
