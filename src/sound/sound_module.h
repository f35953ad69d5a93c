// Music modules read and decoded: the one place that holds how a module file
// is read and which libopenmpt settings decode it, so that the sound layer's
// playback and a recording of the demo give the same samples.
// Samples are 16-bit signed, stereo interleaved (left, right).
#pragma once

#include <cstddef>
#include <cstdint>

struct openmpt_module;

// Reads name (a regular file of at most 64 MiB, opened with the real user's
// rights) and decodes its header. The song repeats without end. Null when the
// file cannot be read or holds no module; nothing is printed.
openmpt_module *sound_module_load(const char *name);
// Decodes the next frames stereo frames at rate Hz into out (2 * frames
// samples). Returns the frames decoded: all of them, or fewer only when
// decoding fails.
size_t sound_module_read(openmpt_module *module, int rate, size_t frames, int16_t *out);
void sound_module_free(openmpt_module *module);
