// The file writer over libavformat, libavcodec, libswscale and libswresample.
// Sound goes through a resampler even when nothing changes (FLAC takes our
// 16-bit samples as they are): it converts to what the encoder takes (planar
// float for AAC, 48 kHz for Opus). A FIFO keeps the samples that do not yet
// fill one of the encoder's frames.
#include "record_out.h"

#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Presets chosen so that the default recording takes less time than the
// run on two cores (tests/bench/bench_record.sh); flat colours on black keep
// their quality even so. Matroska signals Opus's start delay but not AAC's.
static const record_format record_formats[] = {
    {".mp4", 0, "mp4", "movflags=+faststart", "libx264", "preset=veryfast", 18, 51, "aac",
     "b=192k:aac_coder=fast", 1, record_priming_muxer},
    {".webm", 0, "webm", "", "libvpx-vp9", "deadline=realtime:cpu-used=8:row-mt=1:b=0", 30, 63,
     "libopus", "b=160k", 1, record_priming_codec_delay},
    {".mkv", 0, "matroska", "", "libx264", "preset=veryfast", 18, 51, "aac",
     "b=192k:aac_coder=fast", 1, record_priming_drop},
    // FFV1 takes the frame buffer's own bgr0 pixels and FLAC the 16-bit
    // samples: nothing is converted, so every pixel and sample survives.
    {".mkv", 1, "matroska", "", "ffv1", "level=3:slices=4", -1, 0, "flac", "", 0,
     record_priming_drop},
};

const record_format *record_out_kind(const char *file, int lossless) {
    size_t n = strlen(file);
    for (const record_format &f : record_formats) {
        size_t m = strlen(f.extension);
        if (f.lossless == lossless && n > m && strcasecmp(file + n - m, f.extension) == 0)
            return &f;
    }
    return nullptr;
}

struct record_out {
    const char *name;  // the file, as messages say it
    int priming;       // the format's record_priming_*
    AVFormatContext *file;
    int opened;  // the file's I/O is open
    AVCodecContext *video;
    AVCodecContext *audio;
    AVStream *video_stream;
    AVStream *audio_stream;
    AVFrame *picture;
    AVFrame *sound;  // one encoder frame of sound, filled from the resampler
    AVPacket *packet;
    SwsContext *scale;
    SwrContext *resample;
    AVAudioFifo *fifo;     // converted samples not yet encoded
    uint8_t **converted;   // the resampler's output for one call
    int converted_size;    // in samples
    int64_t sound_pts;     // samples handed to the sound encoder, at its rate
    int sound_frame_size;  // samples per encoder frame
    int sound_small_last;  // the encoder takes a short last frame
};

// Prints "demo_record: WHAT: FFmpeg's reason" (what formatted as printf's).
__attribute__((format(printf, 1, 3))) static int record_out_fail(const char *what, int err, ...) {
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(err, text, sizeof text);
    fputs("demo_record: ", stderr);
    va_list args;
    va_start(args, err);
    vfprintf(stderr, what, args);
    va_end(args);
    fprintf(stderr, ": %s\n", text);
    return 0;
}

// Keeps the sound encoder's lead-in (initial_padding, in its time base: the
// first packets are stamped before 0) off the clock: a file's music starts
// at 0 with its picture. With CodecDelay, Matroska stores each time plus the
// delay, which players subtract: the muxer of libavformat 61 (FFmpeg 7) and
// later adds it itself, older ones (59, FFmpeg 5.1) leave it to us. Where
// nothing signals it, the lead-in packets go (the first 23 ms of AAC then
// fade in). 0: leave packet out.
static const bool record_out_muxer_adds_delay = LIBAVFORMAT_VERSION_MAJOR >= 61;
static int record_out_priming(const record_out *out, const AVCodecContext *encoder,
                              AVPacket *packet) {
    switch (out->priming) {
        case record_priming_codec_delay:
            if (!record_out_muxer_adds_delay) {
                packet->pts += encoder->initial_padding;
                packet->dts += encoder->initial_padding;
            }
            return 1;
        case record_priming_drop:
            return packet->pts + packet->duration > 0;
        default:
            return 1;
    }
}

// Sends frame (null: drain) to encoder and writes every packet it gives.
static int record_out_encode(record_out *out, AVCodecContext *encoder, AVStream *stream,
                             AVFrame *frame) {
    int err = avcodec_send_frame(encoder, frame);
    if (err < 0) return record_out_fail("encoding failed", err);
    for (;;) {
        err = avcodec_receive_packet(encoder, out->packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 1;
        if (err < 0) return record_out_fail("encoding failed", err);
        if (encoder == out->audio && !record_out_priming(out, encoder, out->packet)) {
            av_packet_unref(out->packet);
            continue;
        }
        av_packet_rescale_ts(out->packet, encoder->time_base, stream->time_base);
        out->packet->stream_index = stream->index;
        err = av_interleaved_write_frame(out->file, out->packet);
        if (err < 0) return record_out_fail("cannot write %s", err, out->name);
    }
}

// An encoder context for codec; null on failure.
static AVCodecContext *record_out_encoder(const AVCodec *codec, const AVFormatContext *file) {
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (file->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->thread_count = 0;  // as many as the cores we may run on
    return c;
}

// An option that the encoder or muxer (named who) does not know is a fault
// of ours, not something to pass over: 0 after the message if dict, what
// it did not take, holds any.
static int record_out_all_taken(AVDictionary **dict, const char *who) {
    const AVDictionaryEntry *unknown = av_dict_get(*dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (unknown) fprintf(stderr, "demo_record: %s has no option %s\n", who, unknown->key);
    av_dict_free(dict);
    return unknown == nullptr;
}

// Opens c with options.
static int record_out_open_encoder(AVCodecContext *c, const AVCodec *codec, const char *options,
                                   const char *what) {
    AVDictionary *dict = nullptr;
    int err = av_dict_parse_string(&dict, options, "=", ":", 0);
    if (err >= 0) err = avcodec_open2(c, codec, &dict);
    if (err < 0) {
        av_dict_free(&dict);
        return record_out_fail("cannot open the %s encoder %s", err, what, codec->name);
    }
    return record_out_all_taken(&dict, codec->name);
}

static int record_out_open_video(record_out *out, const AVCodec *codec, const record_format *format,
                                 const record_settings *settings) {
    int width = settings->width;
    int height = settings->height;
    int fps = settings->fps;
    AVCodecContext *c = out->video = record_out_encoder(codec, out->file);
    if (!c) return record_out_fail("cannot set up the picture encoder", AVERROR(ENOMEM));
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->gop_size = 2 * fps;
    c->pix_fmt = format->yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0;
    if (format->yuv) {
        // What the pixels are: sRGB (BT.709 primaries, sRGB's curve), put
        // into YUV by the BT.709 matrix in the limited range, which the
        // conversion below is set to.
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        c->color_range = AVCOL_RANGE_MPEG;
    } else {
        c->colorspace = AVCOL_SPC_RGB;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        c->color_range = AVCOL_RANGE_JPEG;
    }
    std::string options = format->video_options;
    if (format->crf_default >= 0)
        options +=
            ":crf=" + std::to_string(settings->crf >= 0 ? settings->crf : format->crf_default);
    if (!record_out_open_encoder(c, codec, options.c_str(), "picture")) return 0;
    int err;

    out->video_stream = avformat_new_stream(out->file, nullptr);
    if (!out->video_stream) return record_out_fail("cannot add a stream", AVERROR(ENOMEM));
    out->video_stream->time_base = c->time_base;
    out->video_stream->avg_frame_rate = c->framerate;
    err = avcodec_parameters_from_context(out->video_stream->codecpar, c);
    if (err < 0) return record_out_fail("cannot add a stream", err);

    out->picture = av_frame_alloc();
    if (!out->picture) return record_out_fail("out of memory", AVERROR(ENOMEM));
    out->picture->format = c->pix_fmt;
    out->picture->width = width;
    out->picture->height = height;
    err = av_frame_get_buffer(out->picture, 0);
    if (err < 0) return record_out_fail("out of memory", err);
    if (format->yuv) {
        out->scale = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // Full-range RGB in, the tagged matrix and range out; swscale's
        // own default would be BT.601.
        const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
        if (!out->scale ||
            sws_setColorspaceDetails(out->scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0)
            return record_out_fail("cannot convert pictures", AVERROR(EINVAL));
    }
    return 1;
}

// The sample rates and formats an encoder takes: n entries, or null for any.
// libavcodec 61.13 (FFmpeg 7.1) answers through a query and deprecates the
// codec's own lists, which later versions drop; older ones have only the lists.
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
static const void *record_out_supported(const AVCodec *codec, AVCodecConfig kind, int *n) {
    const void *list = nullptr;
    *n = 0;
    if (avcodec_get_supported_config(nullptr, codec, kind, 0, &list, n) < 0 || *n <= 0)
        return nullptr;
    return list;
}
static const int *record_out_rates(const AVCodec *codec, int *n) {
    return static_cast<const int *>(record_out_supported(codec, AV_CODEC_CONFIG_SAMPLE_RATE, n));
}
static const AVSampleFormat *record_out_formats(const AVCodec *codec, int *n) {
    return static_cast<const AVSampleFormat *>(
        record_out_supported(codec, AV_CODEC_CONFIG_SAMPLE_FORMAT, n));
}
#else
static const int *record_out_rates(const AVCodec *codec, int *n) {
    for (*n = 0; codec->supported_samplerates && codec->supported_samplerates[*n]; ++*n) {
    }
    return *n ? codec->supported_samplerates : nullptr;
}
static const AVSampleFormat *record_out_formats(const AVCodec *codec, int *n) {
    for (*n = 0; codec->sample_fmts && codec->sample_fmts[*n] != AV_SAMPLE_FMT_NONE; ++*n) {
    }
    return *n ? codec->sample_fmts : nullptr;
}
#endif

// The encoder's own rate if it takes ours, else 48 kHz or its first.
static int record_out_pick_rate(const AVCodec *codec, int rate) {
    int n;
    const int *rates = record_out_rates(codec, &n);
    if (!rates) return rate;
    if (std::find(rates, rates + n, rate) != rates + n) return rate;
    if (std::find(rates, rates + n, 48000) != rates + n) return 48000;
    return rates[0];
}

// 16-bit samples if the encoder takes them (no conversion at all), else its
// first format.
static AVSampleFormat record_out_pick_format(const AVCodec *codec) {
    int n;
    const AVSampleFormat *formats = record_out_formats(codec, &n);
    if (!formats || std::find(formats, formats + n, AV_SAMPLE_FMT_S16) != formats + n)
        return AV_SAMPLE_FMT_S16;
    return formats[0];
}

static int record_out_open_audio(record_out *out, const AVCodec *codec, const char *options,
                                 int rate) {
    AVCodecContext *c = out->audio = record_out_encoder(codec, out->file);
    if (!c) return record_out_fail("cannot set up the sound encoder", AVERROR(ENOMEM));
    c->sample_rate = record_out_pick_rate(codec, rate);
    c->sample_fmt = record_out_pick_format(codec);
    av_channel_layout_default(&c->ch_layout, 2);
    c->time_base = AVRational{1, c->sample_rate};
    if (!record_out_open_encoder(c, codec, options, "sound")) return 0;
    int err;
    out->sound_frame_size = c->frame_size > 0 ? c->frame_size : 1024;
    out->sound_small_last = (codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                    AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;

    out->audio_stream = avformat_new_stream(out->file, nullptr);
    if (!out->audio_stream) return record_out_fail("cannot add a stream", AVERROR(ENOMEM));
    out->audio_stream->time_base = c->time_base;
    err = avcodec_parameters_from_context(out->audio_stream->codecpar, c);
    if (err < 0) return record_out_fail("cannot add a stream", err);

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    err = swr_alloc_set_opts2(&out->resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                              AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    if (err >= 0) err = swr_init(out->resample);
    if (err < 0) return record_out_fail("cannot convert sound", err);

    out->sound = av_frame_alloc();
    if (!out->sound) return record_out_fail("out of memory", AVERROR(ENOMEM));
    out->sound->format = c->sample_fmt;
    out->sound->sample_rate = c->sample_rate;
    out->sound->nb_samples = out->sound_frame_size;
    err = av_channel_layout_copy(&out->sound->ch_layout, &c->ch_layout);
    if (err >= 0) err = av_frame_get_buffer(out->sound, 0);
    if (err < 0) return record_out_fail("out of memory", err);
    out->fifo = av_audio_fifo_alloc(c->sample_fmt, 2, out->sound_frame_size);
    if (!out->fifo) return record_out_fail("out of memory", AVERROR(ENOMEM));
    return 1;
}

static const AVCodec *record_out_find(const char *name) {
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec) fprintf(stderr, "demo_record: this FFmpeg has no %s encoder\n", name);
    return codec;
}

record_out *record_out_open(const char *path, const record_format *format,
                            const record_settings *settings) {
    // FFmpeg's own log would add lines to our one line per failure.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec *video = record_out_find(format->video_encoder);
    const AVCodec *audio = record_out_find(format->audio_encoder);
    if (!video || !audio) return nullptr;
    auto *out = static_cast<record_out *>(av_mallocz(sizeof(record_out)));
    if (!out) {
        record_out_fail("out of memory", AVERROR(ENOMEM));
        return nullptr;
    }
    out->name = settings->name;
    out->priming = format->priming;
    int err = avformat_alloc_output_context2(&out->file, nullptr, format->muxer, path);
    out->packet = av_packet_alloc();
    if (err < 0 || !out->packet) {
        record_out_fail("cannot set up the file", err < 0 ? err : AVERROR(ENOMEM));
        record_out_free(out);
        return nullptr;
    }
    if (!record_out_open_video(out, video, format, settings) ||
        !record_out_open_audio(out, audio, format->audio_options, settings->rate)) {
        record_out_free(out);
        return nullptr;
    }
    // Times stay as given (the priming above put the sound's first sample
    // at 0): shifting what looks early would move the picture off 0.
    if (format->priming != record_priming_muxer)
        out->file->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    av_dict_set(&out->file->metadata, "title", settings->title, 0);
    err = avio_open(&out->file->pb, path, AVIO_FLAG_WRITE);
    if (err < 0) {
        record_out_fail("cannot write %s", err, out->name);
        record_out_free(out);
        return nullptr;
    }
    out->opened = 1;
    AVDictionary *dict = nullptr;
    err = av_dict_parse_string(&dict, format->muxer_options, "=", ":", 0);
    if (err >= 0) err = avformat_write_header(out->file, &dict);
    if (err < 0) {
        av_dict_free(&dict);
        record_out_fail("cannot write %s", err, out->name);
        record_out_free(out);
        return nullptr;
    }
    if (!record_out_all_taken(&dict, format->muxer)) {
        record_out_free(out);
        return nullptr;
    }
    return out;
}

int record_out_picture(record_out *out, const uint32_t *pixels, int64_t index) {
    AVFrame *f = out->picture;
    // The encoder may still hold the last picture.
    int err = av_frame_make_writable(f);
    if (err < 0) return record_out_fail("out of memory", err);
    int width = f->width;
    int height = f->height;
    if (out->scale) {
        const uint8_t *src[1] = {reinterpret_cast<const uint8_t *>(pixels)};
        const int stride[1] = {4 * width};
        sws_scale(out->scale, src, stride, 0, height, f->data, f->linesize);
    } else {
        for (int y = 0; y < height; y++)
            memcpy(f->data[0] + y * f->linesize[0], pixels + y * width, 4 * size_t(width));
    }
    f->pts = index;
    return record_out_encode(out, out->video, out->video_stream, f);
}

// Encodes whole encoder frames from the FIFO; at the end (last) also the
// remainder, as a short frame or padded with silence.
static int record_out_sound_frames(record_out *out, int last) {
    AVFrame *f = out->sound;
    for (;;) {
        int held = av_audio_fifo_size(out->fifo);
        if (held == 0 || (held < out->sound_frame_size && !last)) return 1;
        int err = av_frame_make_writable(f);
        if (err < 0) return record_out_fail("out of memory", err);
        int got = av_audio_fifo_read(out->fifo, reinterpret_cast<void **>(f->data),
                                     out->sound_frame_size);
        if (got <= 0) return record_out_fail("cannot convert sound", got < 0 ? got : AVERROR_BUG);
        if (got < out->sound_frame_size && !out->sound_small_last) {
            av_samples_set_silence(f->data, got, out->sound_frame_size - got,
                                   f->ch_layout.nb_channels, AVSampleFormat(f->format));
            got = out->sound_frame_size;
        }
        f->nb_samples = got;
        f->pts = out->sound_pts;
        out->sound_pts += got;
        int ok = record_out_encode(out, out->audio, out->audio_stream, f);
        f->nb_samples = out->sound_frame_size;
        if (!ok) return 0;
    }
}

// Converts frames stereo frames (null: what the resampler still holds) into
// the FIFO.
static int record_out_convert(record_out *out, const int16_t *samples, size_t frames) {
    int want = swr_get_out_samples(out->resample, int(frames));
    if (want < 0) return record_out_fail("cannot convert sound", want);
    if (want > out->converted_size) {
        if (out->converted) av_freep(&out->converted[0]);
        av_freep(&out->converted);
        out->converted_size = 0;
        int err = av_samples_alloc_array_and_samples(&out->converted, nullptr, 2, want,
                                                     out->audio->sample_fmt, 0);
        if (err < 0) return record_out_fail("out of memory", err);
        out->converted_size = want;
    }
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(samples)};
    int got = swr_convert(out->resample, out->converted, want, samples ? in : nullptr, int(frames));
    if (got < 0) return record_out_fail("cannot convert sound", got);
    if (got > 0 &&
        av_audio_fifo_write(out->fifo, reinterpret_cast<void **>(out->converted), got) < got)
        return record_out_fail("out of memory", AVERROR(ENOMEM));
    return 1;
}

int record_out_sound(record_out *out, const int16_t *samples, size_t frames) {
    return record_out_convert(out, samples, frames) && record_out_sound_frames(out, 0);
}

int record_out_finish(record_out *out) {
    if (!record_out_convert(out, nullptr, 0) || !record_out_sound_frames(out, 1)) return 0;
    if (!record_out_encode(out, out->video, out->video_stream, nullptr)) return 0;
    if (!record_out_encode(out, out->audio, out->audio_stream, nullptr)) return 0;
    int err = av_write_trailer(out->file);
    if (err < 0) return record_out_fail("cannot write %s", err, out->name);
    err = avio_closep(&out->file->pb);
    out->opened = 0;
    if (err < 0) return record_out_fail("cannot write %s", err, out->name);
    return 1;
}

void record_out_free(record_out *out) {
    if (!out) return;
    if (out->opened) avio_closep(&out->file->pb);
    avformat_free_context(out->file);
    avcodec_free_context(&out->video);
    avcodec_free_context(&out->audio);
    av_frame_free(&out->picture);
    av_frame_free(&out->sound);
    av_packet_free(&out->packet);
    sws_freeContext(out->scale);
    swr_free(&out->resample);
    if (out->fifo) av_audio_fifo_free(out->fifo);
    if (out->converted) av_freep(&out->converted[0]);
    av_freep(&out->converted);
    av_free(out);
}
