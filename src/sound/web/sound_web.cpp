// The five sound calls in a web page: the module decoded by libopenmpt in
// WebAssembly through the shared sound_stream (the same blocks as the native
// layer's), played by WebAudio. An AudioWorklet (sound_web_worklet.js, beside
// the page) plays the blocks of 16-bit stereo samples handed to it over its
// port, in order, and asks for one more each time it has played one: so
// sound_web_ahead blocks stay queued ahead of what plays, and the decoding
// runs on the page's thread while the frame loop waits for an animation
// frame. FSOUND_Init waits (ASYNCIFY) until the worklet is loaded; 0 when the
// page has no WebAudio or the worklet cannot be loaded. The music stops at
// FSOUND_Close and at every end of the program (see sound_web_open).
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

// The context's rate, or 0. Its stop (Module.soundWeb.stop) ends the music
// for good: the worklet told to end (it asks for no more blocks), the context
// suspended, then closed. The program's end in a page is not the page's: the
// page calls the functions in Module.kelvraEnded when the program has ended,
// however it ended (its return, exit, _exit at Escape, an abort), and a page
// closed or left stops the music too.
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
        var sound = {context : context, node : node};
        sound.stop = function() {
            if (Module["soundWeb"] != sound) return;
            delete Module["soundWeb"];
            window.removeEventListener("pagehide", sound.stop);
            node.port.onmessage = null;
            node.port.postMessage("end");
            node.disconnect();
            context.suspend().then(function() { return context.close(); }).catch(function(){});
        };
        window.addEventListener("pagehide", sound.stop);
        if (Module["kelvraEnded"]) Module["kelvraEnded"].push(sound.stop);
        // Started after the user's click, so the browser lets it play; not
        // awaited, since a refused start would never settle.
        context.resume();
        Module["soundWeb"] = sound;
        return context.sampleRate;
    } catch (e) {
        return 0;
    }
});

// Hands frames stereo frames at samples to the worklet (a copy).
EM_JS(void, sound_web_hand, (const int16_t *samples, int frames), {
    if (!Module["soundWeb"]) return;  // stopped by the page
    var block = HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames);
    Module["soundWeb"].node.port.postMessage(block, [block.buffer]);
});

// Drops what the worklet holds queued: from here on it plays silence.
EM_JS(void, sound_web_silence, (), {
    if (Module["soundWeb"]) Module["soundWeb"].node.port.postMessage("stop");
});

EM_JS(void, sound_web_close, (), {
    if (Module["soundWeb"]) Module["soundWeb"].stop();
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

int FSOUND_Init(int mixrate, int, unsigned int) {
    if (sound_rate) return 1;
    if (mixrate <= 0) return 0;
    sound_rate = sound_web_open(mixrate);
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
