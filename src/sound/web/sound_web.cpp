// The five sound calls in a web page: the module decoded by libopenmpt in
// WebAssembly through the shared sound_stream (the same blocks as the native
// layer's), played by WebAudio. An AudioWorklet (sound_web_worklet.js, beside
// the page) plays the blocks of 16-bit stereo samples handed to it over its
// port, in order, and asks for one more each time it has played one: so
// sound_web_ahead blocks stay queued ahead of what plays, and the decoding
// runs on the page's thread while the frame loop waits for an animation
// frame. FSOUND_Init waits (ASYNCIFY) until the worklet is loaded; 0 when the
// page has no WebAudio or the worklet cannot be loaded.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "sound.h"
#include "sound_module.h"

struct FMUSIC_MODULE {
    openmpt_module *module;
    sound_stream stream;  // module decoded from its start, in the shared blocks
};

// Blocks queued ahead: about 190 ms at 44.1 kHz, which rides out a slow frame
// or a busy page, and still stops soon after a song is stopped.
enum { sound_web_ahead = 8 };

static int sound_rate;                // the rate the context plays at, 0 while closed
static FMUSIC_MODULE *sound_current;  // the song being handed out, or null
static int16_t sound_block[2 * sound_module_block_frames];

// The context's rate, or 0.
EM_ASYNC_JS(int, sound_web_open, (int rate), {
    try {
        var context = new AudioContext({sampleRate : rate});
        await context.audioWorklet.addModule("sound_web_worklet.js");
        var node = new AudioWorkletNode(context, "kelvra-sound",
                                        {numberOfInputs : 0, outputChannelCount : [2]});
        node.connect(context.destination);
        node.port.onmessage = function() {
            Module["_sound_web_feed"](1);
        };
        // Started after the user's click, so the browser lets it play; not
        // awaited, since a refused start would never settle.
        context.resume();
        Module["soundWeb"] = {context : context, node : node};
        return context.sampleRate;
    } catch (e) {
        return 0;
    }
});

// Hands frames stereo frames at samples to the worklet (a copy).
EM_JS(void, sound_web_hand, (const int16_t *samples, int frames), {
    var block = HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames);
    Module["soundWeb"].node.port.postMessage(block, [block.buffer]);
});

// Drops what the worklet holds queued: from here on it plays silence.
EM_JS(void, sound_web_silence, (), { Module["soundWeb"].node.port.postMessage("stop"); });

EM_JS(void, sound_web_close, (), {
    Module["soundWeb"].context.close();
    delete Module["soundWeb"];
});

// Decodes and hands over the next blocks of the song playing, if any. Called
// by the worklet's requests.
extern "C" EMSCRIPTEN_KEEPALIVE void sound_web_feed(int blocks) {
    for (int i = 0; i < blocks && sound_current; i++) {
        size_t done =
            sound_stream_read(&sound_current->stream, sound_module_block_frames, sound_block);
        // A short read happens only at a decoding failure; the rest is then
        // silence.
        memset(sound_block + 2 * done, 0, (sound_module_block_frames - done) * 2 * sizeof(int16_t));
        sound_web_hand(sound_block, sound_module_block_frames);
    }
}

// The page outlives the program: when the program ends by exit or _exit
// (Escape), both of which run the exit handlers in a page, the music must
// stop as it stops with a process.
static void sound_at_exit() {
    FSOUND_Close();
}

int FSOUND_Init(int mixrate, int, unsigned int) {
    static bool exit_hooked;
    if (sound_rate) return 1;
    if (mixrate <= 0) return 0;
    sound_rate = sound_web_open(mixrate);
    if (sound_rate && !exit_hooked) exit_hooked = atexit(sound_at_exit) == 0;
    return sound_rate != 0;
}

FMUSIC_MODULE *FMUSIC_LoadSong(const char *name) {
    openmpt_module *module = sound_module_load(name);
    if (!module) return nullptr;
    auto *song = static_cast<FMUSIC_MODULE *>(malloc(sizeof(FMUSIC_MODULE)));
    if (!song) {
        sound_module_free(module);
        return nullptr;
    }
    song->module = module;
    sound_stream_start(&song->stream, module, 0);  // the rate comes with the output
    return song;
}

int FMUSIC_PlaySong(FMUSIC_MODULE *song) {
    if (!song || !sound_rate) return 0;
    if (sound_current) sound_web_silence();
    song->stream.rate = sound_rate;
    sound_current = song;
    sound_web_feed(sound_web_ahead);
    return 1;
}

int FMUSIC_FreeSong(FMUSIC_MODULE *song) {
    if (!song) return 0;
    if (sound_current == song) {
        sound_web_silence();
        sound_current = nullptr;
    }
    sound_module_free(song->module);
    free(song);
    return 1;
}

void FSOUND_Close() {
    if (!sound_rate) return;
    sound_web_close();
    sound_rate = 0;
    sound_current = nullptr;
}
