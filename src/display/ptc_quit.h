// The user's quit, as every kit ends it (Escape, or the window manager's
// close): the program's hook, then, should the hook return, close and exit
// with status 0. Needs no X; the in-memory test kit uses it too.
#pragma once

[[noreturn]] void ptc_quit();
