#include "ptc_console_keys.h"

int ptc_console_keys_escape(const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (bytes[i] != 0x1b) continue;
        if (i + 1 == count) return 1;
        unsigned char next = bytes[i + 1];
        if (next == '[') {
            // CSI: parameters and intermediates up to a final byte; the
            // console's function keys add one more '[' (ESC [ [ A).
            i += 2;
            if (i < count && bytes[i] == '[') i++;
            while (i < count && (bytes[i] < 0x40 || bytes[i] > 0x7e))
                i++;
        } else if (next == 'O') {
            i += 2;
        } else {
            // Escape, then another key (or Alt+key, which the console sends as
            // ESC and the key: taken as Escape too, the user pressed one).
            return 1;
        }
    }
    return 0;
}
