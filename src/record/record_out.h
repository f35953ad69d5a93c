// A video file written through FFmpeg's libraries: one picture stream and one
// stereo sound stream, muxed as they come. Frames are 0x00RRGGBB pixels, rows
// packed from the top, in sRGB; sound is 16-bit stereo interleaved.
// Every kind of file starts its first picture and its first sound sample at
// time 0, is tagged with the colours its pixels really hold, and carries a
// title. The .mp4 has its index in front, so it plays while it downloads.
// Failures: each call that fails writes one line on stderr ("demo_record: ...")
// and returns 0 (null for the open); the caller then only frees.
#pragma once

#include <cstddef>
#include <cstdint>

// One kind of file: FFmpeg's names for the muxer and encoders, and their own
// options ("key=value:key=value").
struct record_format {
    const char *extension;  // what FILE ends in (any case)
    int lossless;           // picked by --lossless
    const char *muxer;
    const char *muxer_options;
    const char *video_encoder;
    const char *video_options;
    int crf_default;  // the encoder's crf when none is asked for; -1: it has none
    int crf_max;      // crf runs from 0 (best) to this
    const char *audio_encoder;
    const char *audio_options;
    int yuv;      // 1: pictures converted to yuv420p (BT.709); 0: the pixels as they are (bgr0)
    int priming;  // record_priming_*: how the sound encoder's start delay is kept off the clock
};

enum {
    record_priming_muxer,        // the container says how much to skip (MP4's edit list)
    record_priming_codec_delay,  // Matroska's CodecDelay, which stored times include
    record_priming_drop,         // not signalled: the encoder's lead-in packets are left out
};

// The kind for file (by its extension) and lossless; null if there is none.
const record_format *record_out_kind(const char *file, int lossless);

struct record_settings {
    int width, height;  // pixels
    int fps;            // pictures a second
    int rate;           // sound frames a second, as given
    int crf;            // -1: the format's default
    const char *title;  // the file's title
    const char *name;   // how messages name the file (already quoted)
};

struct record_out;

// Checks that both encoders exist and opens them, then opens path for writing
// (created or truncated). path must stay readable for the finish (the .mp4
// moves its index to the front by reading the file back).
record_out *record_out_open(const char *path, const record_format *format,
                            const record_settings *settings);
// Picture number index (its time is index / fps seconds).
int record_out_picture(record_out *out, const uint32_t *pixels, int64_t index);
// The next frames stereo frames of sound.
int record_out_sound(record_out *out, const int16_t *samples, size_t frames);
// Drains the encoders and writes the file's index; the file is complete.
int record_out_finish(record_out *out);
// Closes what is open (the file stays where it is); null is fine.
void record_out_free(record_out *out);
