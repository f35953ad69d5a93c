// The sound library: the five calls the demo makes, over libopenmpt and SDL2
// (sound.cpp), or in a web page over WebAudio (web/sound_web.cpp). It prints
// nothing; the program reports failures. Truth values are ints of
// which callers test the low 8 bits.
#pragma once

extern "C" {

struct FMUSIC_MODULE;  // opaque song handle

// Opens the default audio output at mixrate Hz, stereo. 0 when none can be
// opened. channels and flags are accepted for the caller's sake.
int FSOUND_Init(int mixrate, int channels, unsigned int flags);
// Reads and decodes a module file; null when it cannot. The song loops.
FMUSIC_MODULE *FMUSIC_LoadSong(const char *name);
// Starts playback on the audio thread; 0 without init or song.
int FMUSIC_PlaySong(FMUSIC_MODULE *song);
// Stops and frees the song. In a process other than the one that called
// FSOUND_Init (a fork child), it and FSOUND_Close do nothing.
int FMUSIC_FreeSong(FMUSIC_MODULE *song);
void FSOUND_Close();
}
