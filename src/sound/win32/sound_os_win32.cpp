// The sound layer's system calls on Windows. A program has one user there,
// and SDL's Windows drivers (WASAPI, DirectSound) say nothing on stderr: the
// muting has nothing to do.
#include <fcntl.h>
#include <io.h>

#include "sound_os.h"

int sound_os_open(const char *name) {
    // _O_BINARY: the C runtime would otherwise translate line ends.
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int sound_os_mute_stderr() {
    return -1;
}

void sound_os_unmute_stderr(int) {}

void sound_os_quiet_drivers() {}
