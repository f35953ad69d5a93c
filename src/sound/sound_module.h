// Music modules read and decoded: the one place that holds how a module file
// is read and which libopenmpt settings decode it, so that the sound layer's
// playback and a recording of the demo give the same samples.
// Samples are 16-bit signed, stereo interleaved (left, right).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct openmpt_module;

// The frames decoded at a time. Where one read ends and the next begins
// changes the last bit of a few samples, so every consumer decodes through a
// sound_stream, which reads in blocks of this size from the song's start
// whatever the sizes asked of it: the sound layer's playback and a recording
// then hold the same samples. About 23 ms at 44.1 kHz.
enum { sound_module_block_frames = 1024 };

// Where the program's module called name is read from, into *path: the file
// chosen with sound_module_choose, if any; else name itself, when it holds a
// slash or is found in the working directory; else the copy installed with the
// program (share/kelvra/NAME under the prefix of the running executable), when
// there is one; else name, which then fails to load. So a program run from its
// build tree reads the working directory's copy only, and an installed one
// runs from any directory.
void sound_module_locate(const char *name, std::string *path);
// Makes path (a file named by the user; not copied, it must outlive the
// loads) the module every later sound_module_locate gives, whatever name the
// program asks for.
void sound_module_choose(const char *path);

// Reads name (a regular file of at most 64 MiB, opened with the real user's
// rights) and decodes its header. The song repeats without end, and the
// samples depend on nothing but the file (no random dither). Null when the
// file cannot be read or holds no module; nothing is printed.
openmpt_module *sound_module_load(const char *name);
// Decodes the next frames stereo frames at rate Hz into out (2 * frames
// samples). Returns the frames decoded: all of them, or fewer only when
// decoding fails.
size_t sound_module_read(openmpt_module *module, int rate, size_t frames, int16_t *out);
void sound_module_free(openmpt_module *module);

// A module decoded from its start in blocks of sound_module_block_frames,
// handed out in any sizes. The stream does not own the module.
struct sound_stream {
    openmpt_module *module;
    int rate;                                      // Hz
    int16_t block[2 * sound_module_block_frames];  // the block being handed out
    size_t used;                                   // its frames handed out so far
    size_t held;                                   // its frames decoded
};

// Starts handing out module (from where it stands: a fresh one from its start)
// at rate Hz.
void sound_stream_start(sound_stream *stream, openmpt_module *module, int rate);
// The next frames stereo frames into out (2 * frames samples). Returns the
// frames written: all of them, or fewer only once decoding has failed.
size_t sound_stream_read(sound_stream *stream, size_t frames, int16_t *out);
