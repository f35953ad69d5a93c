// The five sound calls over libopenmpt (decoding) and SDL2's audio subsystem
// (output). Songs are decoded on SDL's audio thread, straight into its buffer.
//
// Threads: the program's thread loads, starts, stops and frees; the audio
// thread only runs sound_fill. sound_current is the one datum they share; it
// is written under SDL's device lock, which SDL holds around every callback,
// so once a write has been made under the lock the callback no longer sees
// the old song. The callback itself takes no lock of ours and allocates
// nothing.
//
// Processes: SDL's audio thread lives only in the process that opened the
// device. A fork child inherits the device's state but not the thread, and
// any lock the thread held at the fork stays held, so in any other process
// FMUSIC_FreeSong and FSOUND_Close must not touch SDL at all.
#include "sound.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound_module.h"
#include "sound_os.h"

struct FMUSIC_MODULE {
    openmpt_module *module;
    sound_stream stream;  // module decoded from its start, in the shared blocks
    FMUSIC_MODULE *next;  // in sound_songs
};

static SDL_AudioDeviceID sound_device;  // 0 while no output is open
static pid_t sound_owner;               // the process that opened it
static int sound_rate;                  // the rate the device plays at
static FMUSIC_MODULE *sound_current;    // the song the callback plays, or null
static FMUSIC_MODULE *sound_songs;      // every loaded song, so a stray free is harmless
static bool sound_exit_hooked;

static void sound_log_nothing(void *, int, SDL_LogPriority, const char *) {}

// SDL's audio thread: fill the whole buffer, silence where no song plays.
static void sound_fill(void *, Uint8 *stream, int len) {
    auto *out = reinterpret_cast<int16_t *>(stream);
    size_t frames = static_cast<size_t>(len) / (2 * sizeof(int16_t));
    size_t done = 0;
    // A short read happens only at a decoding failure; the rest is then
    // silence.
    if (sound_current) done = sound_stream_read(&sound_current->stream, frames, out);
    memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(int16_t));
}

// At exit, handlers and static destructors (libopenmpt's among them) run
// while the audio thread may still be decoding: take the song away from it
// first. Registered when playback starts, so it runs before the destructors
// of everything built while loading and starting the song.
static void sound_at_exit() {
    if (!sound_device || sound_owner != getpid()) return;
    SDL_LockAudioDevice(sound_device);
    sound_current = nullptr;
    SDL_UnlockAudioDevice(sound_device);
}

int FSOUND_Init(int mixrate, int, unsigned int) {
    if (sound_device) return sound_owner == getpid();
    if (mixrate <= 0) return 0;

    // First of all, so that nothing SDL says reaches stderr (the disk driver
    // announces itself as CRITICAL).
    SDL_LogSetOutputFunction(sound_log_nothing, nullptr);
    // Ctrl-C and SIGTERM must end the program as usual; SDL would turn them
    // into quit events that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    int saved = sound_os_mute_stderr();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sound_os_unmute_stderr(saved);
        return 0;
    }
    sound_os_quiet_drivers();

    SDL_AudioSpec want = {};
    SDL_AudioSpec have = {};
    want.freq = mixrate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms a buffer: a stopped song goes quiet at once
    want.callback = sound_fill;
    // No changes allowed: SDL converts if the hardware differs, so the
    // callback always writes 16-bit stereo at mixrate.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound_os_unmute_stderr(saved);
        return 0;
    }
    sound_os_unmute_stderr(saved);

    sound_device = device;
    sound_owner = getpid();
    sound_rate = have.freq;
    sound_current = nullptr;
    return 1;
}

FMUSIC_MODULE *FMUSIC_LoadSong(const char *name) {
    std::string path;
    sound_module_locate(name, &path);
    openmpt_module *module = sound_module_load(path.c_str());
    if (!module) return nullptr;
    auto *song = static_cast<FMUSIC_MODULE *>(malloc(sizeof(FMUSIC_MODULE)));
    if (!song) {
        sound_module_free(module);
        return nullptr;
    }
    song->module = module;
    sound_stream_start(&song->stream, module, 0);  // the rate comes with the output
    song->next = sound_songs;
    sound_songs = song;
    return song;
}

int FMUSIC_PlaySong(FMUSIC_MODULE *song) {
    if (!song || !sound_device || sound_owner != getpid()) return 0;
    SDL_LockAudioDevice(sound_device);
    song->stream.rate = sound_rate;
    sound_current = song;
    SDL_UnlockAudioDevice(sound_device);
    if (!sound_exit_hooked) sound_exit_hooked = atexit(sound_at_exit) == 0;
    SDL_PauseAudioDevice(sound_device, 0);
    return 1;
}

// Takes song out of sound_songs; false if it is not there (never loaded, or
// freed already).
static bool sound_unlink(FMUSIC_MODULE *song) {
    for (FMUSIC_MODULE **at = &sound_songs; *at; at = &(*at)->next) {
        if (*at == song) {
            *at = song->next;
            return true;
        }
    }
    return false;
}

int FMUSIC_FreeSong(FMUSIC_MODULE *song) {
    if (!song) return 0;
    if (sound_device && sound_owner != getpid()) return 0;
    if (!sound_unlink(song)) return 0;
    if (sound_device && sound_current == song) {
        SDL_PauseAudioDevice(sound_device, 1);
        SDL_LockAudioDevice(sound_device);
        sound_current = nullptr;
        SDL_UnlockAudioDevice(sound_device);
    }
    sound_module_free(song->module);
    free(song);
    return 1;
}

void FSOUND_Close() {
    if (!sound_device || sound_owner != getpid()) return;
    int saved = sound_os_mute_stderr();
    // Closing waits for the audio thread to finish; after that nothing plays.
    SDL_CloseAudioDevice(sound_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound_os_unmute_stderr(saved);
    sound_device = 0;
    sound_owner = 0;
    sound_current = nullptr;
}
