// What the sound layer needs of the operating system besides SDL2 and
// libopenmpt: opening a module file, and keeping other libraries' own
// messages off stderr. One file per system: sound_os_posix.cpp (Linux, and
// Emscripten's POSIX layer), win32/sound_os_win32.cpp. The program's thread
// only.
#pragma once

// Opens name for reading, as bytes, with the real user's rights (a
// set-user-id program must not read for a user what they could not read
// themselves). A file descriptor, or -1.
int sound_os_open(const char *name);

// Points stderr at nothing while SDL opens or closes its output. Returns what
// sound_os_unmute_stderr needs to put it back (-1: nothing was changed).
int sound_os_mute_stderr();
void sound_os_unmute_stderr(int saved);

// Turns off the error printing of audio libraries that SDL has loaded
// (ALSA's), which bypasses SDL's log. Never loads one itself.
void sound_os_quiet_drivers();
