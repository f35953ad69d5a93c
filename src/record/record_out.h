// A video file written through FFmpeg's libraries: one picture stream and one
// stereo sound stream, muxed as they come. Frames are 0x00RRGGBB pixels, rows
// packed from the top; sound is 16-bit stereo interleaved.
// Failures: each call that fails writes one line on stderr ("demo_record: ...")
// and returns 0 (null for the open); the caller then only frees.
#pragma once

#include <cstddef>
#include <cstdint>

// How one kind of file is written: FFmpeg's names for the muxer and encoders.
// The options are the encoders' own ("key=value:key=value").
struct record_format {
    const char *muxer;
    const char *video_encoder;
    const char *video_options;
    const char *audio_encoder;
    const char *audio_options;
    int yuv;  // 1: pictures converted to yuv420p; 0: the pixels as they are (bgr0)
};

struct record_out;

// Checks that both encoders exist and opens them, then opens path for
// writing (created or truncated): width x height pictures at fps frames a
// second, sound given at rate Hz.
record_out *record_out_open(const char *path, const record_format *format, int width, int height,
                            int fps, int rate);
// Picture number index (its time is index / fps seconds).
int record_out_picture(record_out *out, const uint32_t *pixels, int64_t index);
// The next frames stereo frames of sound.
int record_out_sound(record_out *out, const int16_t *samples, size_t frames);
// Drains the encoders and writes the file's index; the file is complete.
int record_out_finish(record_out *out);
// Closes what is open (the file stays where it is); null is fine.
void record_out_free(record_out *out);
