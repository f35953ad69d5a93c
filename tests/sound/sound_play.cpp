// sound_play FILE SECONDS: plays FILE through the sound layer until SECONDS
// of music have been played. Under SDL's disk driver (SDL_DISKAUDIOFILE) it
// waits until that much audio is in the file, however fast or slow the
// machine is; otherwise for SECONDS of the process's clock. Tests run it
// under faketime to cover a whole song in a moment of real time.
// Exit status 0, or the step that failed.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "sound.h"

static void sound_play_sleep(double seconds) {
    timespec t = {static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    nanosleep(&t, nullptr);
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    if (!FSOUND_Init(44100, 32, 2)) return 3;
    FMUSIC_MODULE *song = FMUSIC_LoadSong(argv[1]);
    if (!song) return 4;
    if (!FMUSIC_PlaySong(song)) return 5;
    double seconds = atof(argv[2]);
    const char *raw = getenv("SDL_DISKAUDIOFILE");
    if (raw) {
        // 44.1 kHz, 16-bit stereo: 4 bytes a frame.
        off_t want = static_cast<off_t>(seconds * 44100) * 4;
        struct stat st;
        while (stat(raw, &st) != 0 || st.st_size < want)
            sound_play_sleep(0.01);
    } else {
        sound_play_sleep(seconds);
    }
    FMUSIC_FreeSong(song);
    FSOUND_Close();
    return 0;
}
