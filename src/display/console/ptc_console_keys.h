// What the console's keyboard sent, as the console's terminal delivers it
// (keyboard in its translating mode, terminal without line editing): Escape
// is the byte 0x1b on its own. The keys that send sequences starting with it
// (arrows, function keys, Home and the like: ESC [ ... or ESC O x) are not
// Escape. The kernel queues each key's sequence whole, so a read that drains
// the queue never splits one. Pure.
#pragma once

#include <cstddef>

// 1 when the `count` bytes read hold an Escape key press, else 0.
int ptc_console_keys_escape(const unsigned char *bytes, size_t count);
