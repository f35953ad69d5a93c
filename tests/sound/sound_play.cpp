// sound_play FILE SECONDS: plays FILE through the sound layer for SECONDS of
// the process's clock (tests run it under faketime to cover a whole song in
// a moment of real time). Exit status 0, or the step that failed.
#include <cstdlib>
#include <ctime>

#include "fmod.h"

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    if (!FSOUND_Init(44100, 32, 2)) return 3;
    FMUSIC_MODULE *song = FMUSIC_LoadSong(argv[1]);
    if (!song) return 4;
    if (!FMUSIC_PlaySong(song)) return 5;
    double seconds = atof(argv[2]);
    timespec t = {static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    nanosleep(&t, nullptr);
    FMUSIC_FreeSong(song);
    FSOUND_Close();
    return 0;
}
