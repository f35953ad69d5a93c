// Records the whole demo into one video file, picture and music:
//   demo_record [--fps N] [--lossless] FILE
// Run from a directory holding test.xm, like the programs. Frame k shows the
// demo's picture at the clock reading k/N seconds, drawn by demo_draw, for
// every reading that the demo would show; the music is test.xm from its
// start, decoded as the sound layer decodes it, as long as the picture.
// FILE's extension picks the container and codecs. The file is written
// beside FILE and renamed onto it only when the recording is complete.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "demo.h"
#include "object.h"
#include "record_out.h"
#include "screen.h"
#include "sound_module.h"

enum {
    record_width = 640,
    record_height = 480,
    record_default_fps = 60,
    record_max_fps = 1000,
};

struct record_kind {
    const char *extension;
    int lossless;
    record_format format;
};

// Presets chosen so that the default recording takes less time than the
// run on two cores (tests/bench/bench_record.sh); flat colours on black keep
// their quality even so.
static const record_kind record_kinds[] = {
    {".mp4", 0, {"mp4", "libx264", "preset=veryfast:crf=18", "aac", "b=192k:aac_coder=fast", 1}},
    {".webm",
     0,
     {"webm", "libvpx-vp9", "deadline=realtime:cpu-used=8:row-mt=1:crf=30:b=0", "libopus", "b=160k",
      1}},
    {".mkv",
     0,
     {"matroska", "libx264", "preset=veryfast:crf=18", "aac", "b=192k:aac_coder=fast", 1}},
    // FFV1 takes the frame buffer's own bgr0 pixels and FLAC the 16-bit
    // samples: nothing is converted, so every pixel and sample survives.
    {".mkv", 1, {"matroska", "ffv1", "level=3:slices=4", "flac", "", 0}},
};

static volatile sig_atomic_t record_stop;  // a signal asked us to give up

static void record_on_signal(int) {
    record_stop = 1;
}

static double record_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Frame k's clock reading: k/fps seconds, truncated to the microsecond as the
// clock gives it.
static demo_time record_reading(int64_t k, int fps) {
    return demo_time_pack(uint32_t(k / fps), uint32_t(k % fps * 1000000 / fps));
}

static int record_has_suffix(const char *name, const char *suffix) {
    size_t n = strlen(name);
    size_t m = strlen(suffix);
    return n > m && strcasecmp(name + n - m, suffix) == 0;
}

static const record_kind *record_pick(const char *file, int lossless) {
    for (const record_kind &k : record_kinds)
        if (k.lossless == lossless && record_has_suffix(file, k.extension)) return &k;
    if (lossless)
        fprintf(stderr, "demo_record: --lossless writes .mkv files only: %s\n", file);
    else
        fprintf(stderr, "demo_record: unknown file type (not .mp4, .webm or .mkv): %s\n", file);
    return nullptr;
}

// A new empty file beside path, with the mode a new file would get; its name
// in *temp. 0 on failure, after the message.
static int record_make_temp(const char *path, std::string *temp) {
    std::string dir = ".";
    std::string base = path;
    size_t slash = base.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : base.substr(0, slash);
        base = base.substr(slash + 1);
    }
    std::string name = dir + "/." + base + ".XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        fprintf(stderr, "demo_record: cannot write %s: %s\n", path, strerror(errno));
        return 0;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // mkstemp's 0600 is for secrets
    close(fd);
    *temp = buf.data();
    return 1;
}

struct record_progress {
    int terminal;
    double start;
    double shown;  // when the bar was last drawn
};

static void record_bar(record_progress *p, int64_t done, int64_t total, double now) {
    if (!p->terminal || (now - p->shown < 0.1 && done < total)) return;
    p->shown = now;
    const int width = 30;
    double elapsed = now - p->start;
    double rate = elapsed > 0 ? done / elapsed : 0;
    double left = rate > 0 ? (total - done) / rate : 0;
    int filled = int(width * done / total);
    fprintf(stderr, "\r[%.*s%*s] %lld/%lld frames, %.0f fps, %.0f s left ", filled,
            "##############################", width - filled, "", (long long)done, (long long)total,
            rate, left);
    if (done == total) fputc('\n', stderr);
}

static int record_usage() {
    fputs("usage: demo_record [--fps N] [--lossless] FILE\n", stderr);
    return 2;
}

int main(int argc, char **argv) {
    int fps = record_default_fps;
    int lossless = 0;
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--lossless") == 0) {
            lossless = 1;
        } else if (strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
            char *end;
            errno = 0;
            long n = strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end || errno || n < 1 || n > record_max_fps) {
                fprintf(stderr, "demo_record: not a frame rate (1 to %d): %s\n", record_max_fps,
                        argv[i]);
                return 2;
            }
            fps = int(n);
        } else if (argv[i][0] == '-' || file) {
            return record_usage();
        } else {
            file = argv[i];
        }
    }
    if (!file) return record_usage();
    const record_kind *kind = record_pick(file, lossless);
    if (!kind) return 1;

    openmpt_module *module = sound_module_load("test.xm");
    if (!module) {
        fputs("demo_record: cannot load the music: test.xm (missing, unreadable or not a module)\n",
              stderr);
        return 1;
    }

    std::string temp;
    if (!record_make_temp(file, &temp)) {
        sound_module_free(module);
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = record_on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    // Every reading the demo would show, from the first: the clock only
    // runs forward, so they end at the first one past the end.
    int64_t frames = 0;
    while (!demo_time_ended(record_reading(frames, fps)))
        frames++;

    record_out *out = record_out_open(temp.c_str(), &kind->format, record_width, record_height, fps,
                                      demo_mix_rate);
    int ok = out != nullptr;

    // The music as the sound layer decodes it, sample for sample.
    static sound_stream music;
    sound_stream_start(&music, module, demo_mix_rate);
    // The frame buffer as the demo has it, over the display-less kit.
    if (ok && !screen_open(record_width, record_height)) ok = 0;
    object_load(&the_object);

    std::vector<int16_t> sound;
    record_progress progress = {isatty(2), record_now(), 0};
    double render_time = 0;
    double encode_time = 0;
    int64_t samples_done = 0;
    int64_t k = 0;
    for (; ok && k < frames && !record_stop; k++) {
        double t0 = record_now();
        demo_draw(demo_angle(record_reading(k, fps)));
        double t1 = record_now();
        ok = record_out_picture(out, screen_pixels, k);
        // The music up to the end of this picture's time.
        int64_t until = (k + 1) * demo_mix_rate / fps;
        size_t count = size_t(until - samples_done);
        sound.resize(2 * count);
        if (ok && count) {
            if (sound_stream_read(&music, count, sound.data()) != count) {
                fputs("demo_record: the music stopped decoding: test.xm\n", stderr);
                ok = 0;
            }
        }
        if (ok && count) ok = record_out_sound(out, sound.data(), count);
        samples_done = until;
        double t2 = record_now();
        render_time += t1 - t0;
        encode_time += t2 - t1;
        record_bar(&progress, k + 1, frames, t2);
    }
    if (ok && record_stop) {
        if (progress.terminal) fputc('\n', stderr);  // after the bar
        fputs("demo_record: interrupted\n", stderr);
        ok = 0;
    }
    double t3 = record_now();
    if (ok) ok = record_out_finish(out);
    encode_time += record_now() - t3;
    record_out_free(out);
    sound_module_free(module);
    if (ok && rename(temp.c_str(), file) != 0) {
        fprintf(stderr, "demo_record: cannot write %s: %s\n", file, strerror(errno));
        ok = 0;
    }
    if (!ok) {
        unlink(temp.c_str());
        return 1;
    }
    double total = record_now() - progress.start;
    fprintf(stderr,
            "demo_record: %s: %lld frames at %d fps in %.1f s; per frame: render %.3f ms, "
            "encode %.3f ms\n",
            file, (long long)frames, fps, total, 1e3 * render_time / frames,
            1e3 * encode_time / frames);
    return 0;
}
