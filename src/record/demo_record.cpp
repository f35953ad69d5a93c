// Records the whole demo into one video file, picture and music:
//   demo_record [--fps N] [--crf N] [--lossless] [--] FILE   (--help: all of it)
// The music is test.xm, found as the programs find it (the working directory,
// else an installed copy). Frame k shows the
// demo's picture at the clock reading k/N seconds, drawn by demo_draw, for
// every reading that the demo would show; the music is test.xm from its
// start, decoded as the sound layer decodes it (silence where it stops
// decoding), as long as the picture.
// FILE's extension picks the container and codecs. The file is written
// without a name (O_TMPFILE) in FILE's directory and named only when it is
// complete, so no ending, not even SIGKILL, leaves a partial file. Where a
// name must hold it for a while (a file system without unnamed files, or an
// old FILE being replaced), a guard process removes that name if we die
// holding it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

static const char record_help[] =
    "Usage: demo_record [OPTION]... FILE\n"
    "Records the whole Kelvra demo, picture and music, into the video file FILE,\n"
    "frame by frame as the demo would show it, with no display or sound device.\n"
    "The music is test.xm in the working directory, else the installed copy.\n"
    "\n"
    "Options:\n"
    "  --fps N      pictures a second, 1 to 1000 (default 60)\n"
    "  --crf N      picture quality: lower is better and bigger; 0 to 51 for\n"
    "               H.264 (default 18), 0 to 63 for VP9 (default 30); not with\n"
    "               --lossless\n"
    "  --lossless   every pixel and sample exact: FFV1 and FLAC in .mkv\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "  --           end of options (for a FILE starting with -)\n"
    "A value may follow its option as the next argument or after '=' (--fps=30).\n"
    "\n"
    "FILE's extension picks the kind of file:\n"
    "  .mp4               H.264 and AAC, index in front; plays in web browsers\n"
    "                     (also while downloading), phones and desktop players\n"
    "  .webm              VP9 and Opus; plays in web browsers and desktop players\n"
    "  .mkv               H.264 and AAC; plays in desktop players (mpv, VLC);\n"
    "                     web browsers may not play it\n"
    "  .mkv --lossless    FFV1 and FLAC; desktop players only: web browsers\n"
    "                     do not decode FFV1 and show no picture\n"
    "The lossy kinds hold BT.709 YUV 4:2:0 (limited range) tagged as sRGB. Every\n"
    "kind starts its picture and music at 0 and has the title \"Kelvra\".\n"
    "\n"
    "FILE appears only once complete. An existing FILE is replaced, keeping its\n"
    "permission bits where the file system has them (and its owner when run as\n"
    "root); other hard links to it keep the old data. A symbolic link is\n"
    "followed: its target is replaced. A FILE that is a directory, not a regular\n"
    "file or a loop of symbolic links is refused before recording.\n"
    "\n"
    "On a terminal a progress bar is shown; otherwise (a pipe, a file) one line\n"
    "at the end. SIGINT, SIGTERM or SIGHUP interrupts the recording; one that\n"
    "comes while the complete file is being named is reported, and FILE kept.\n"
    "Exit status: 0 recorded; 1 failed or interrupted (no FILE written, an old\n"
    "FILE unchanged); 2 a wrong command line.\n";

static const char record_usage_line[] =
    "usage: demo_record [--fps N] [--crf N] [--lossless] [--] FILE (--help for more)\n";

// 0 until SIGINT, SIGTERM or SIGHUP asks us to give up: then its number.
static volatile sig_atomic_t record_stop;

static void record_on_signal(int sig) {
    record_stop = sig;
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

// name as one line: control bytes and backslashes escaped as C does.
static std::string record_quote(const char *name) {
    std::string q;
    for (const char *p = name; *p; p++) {
        unsigned char c = *p;
        if (c == '\\') {
            q += "\\\\";
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            q += hex;
        } else {
            q += char(c);
        }
    }
    return q;
}

struct record_options {
    int fps;
    int crf;  // -1: the kind's default
    int lossless;
    const char *file;
};

// The number in text, from 0 to max, into *n; else 0.
static int record_number(const char *text, long max, int *n) {
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || *end || errno || v < 0 || v > max) return 0;
    *n = int(v);
    return 1;
}

// Reads the command line into *o. Returns -1 to go on recording, else the
// exit status (after the help, the version or a message).
static int record_parse(int argc, char **argv, record_options *o) {
    *o = {record_default_fps, -1, 0, nullptr};
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!options || arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (o->file) {
                fputs(record_usage_line, stderr);
                return 2;
            }
            o->file = arg;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            options = 0;
            continue;
        }
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            fputs(record_help, stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        if (strcmp(arg, "--version") == 0) {
            printf("demo_record (Kelvra) %s\n", KELVRA_VERSION);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        if (strcmp(arg, "--lossless") == 0) {
            o->lossless = 1;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string name = arg;
        const char *value = nullptr;
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = arg + eq + 1;
            name.resize(eq);
        }
        if (name != "--fps" && name != "--crf") {
            fprintf(stderr, "demo_record: unknown option %s\n", record_quote(arg).c_str());
            fputs(record_usage_line, stderr);
            return 2;
        }
        if (!value && i + 1 < argc) value = argv[++i];
        if (!value) {
            fprintf(stderr, "demo_record: %s needs a value\n", name.c_str());
            return 2;
        }
        if (name == "--fps" && (!record_number(value, record_max_fps, &o->fps) || o->fps < 1)) {
            fprintf(stderr, "demo_record: not a frame rate (1 to %d): %s\n", record_max_fps,
                    record_quote(value).c_str());
            return 2;
        }
        if (name == "--crf" && !record_number(value, 1000, &o->crf)) {
            fprintf(stderr, "demo_record: not a quality (a crf from 0): %s\n",
                    record_quote(value).c_str());
            return 2;
        }
    }
    if (!o->file) {
        fputs(record_usage_line, stderr);
        return 2;
    }
    return -1;
}

// Where the recording goes: FILE with its symbolic links followed, the
// unnamed file being written there, and what it replaces.
struct record_file {
    std::string target;  // the path that will name the recording
    std::string dir;     // its directory
    int fd;              // the recording, not yet named; -1: none
    std::string path;    // how FFmpeg opens it again
    std::string temp;    // a named stand-in where O_TMPFILE is not supported
    int replaces;        // 1: target exists, and old holds its status
    struct stat old;
    int guard;  // writes names to the guard process; -1: none
};

// The path that path names once its symbolic links are followed, dangling
// or not (a link to a new name gets the file there), into *to. 0, or ELOOP
// where the links go round (as the kernel counts: 40 hops).
static int record_follow(const char *path, std::string *to) {
    std::string p = path;
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) return ELOOP;
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(p.c_str(), link.data(), link.size() - 1);
        if (n < 0) break;
        std::string next(link.data(), size_t(n));
        size_t slash = p.rfind('/');
        if (next.empty() || next[0] == '/' || slash == std::string::npos)
            p = next;
        else
            p = p.substr(0, slash + 1) + next;
    }
    *to = p;
    return 0;
}

static int record_file_fail(const std::string &name, int err) {
    fprintf(stderr, "demo_record: cannot write %s: %s\n", name.c_str(), strerror(err));
    return 0;
}

// Removes from dir the hidden files of our runs that died with their guard
// (below) while a name held their recording: ".demo_record.PID.*" owned by
// us, of a process that is gone, untouched for a minute (a live run writes
// all along).
static void record_remove_stale(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    const char prefix[] = ".demo_record.";
    time_t now = time(nullptr);
    while (const dirent *e = readdir(d)) {
        if (strncmp(e->d_name, prefix, sizeof prefix - 1) != 0) continue;
        char *end;
        long pid = strtol(e->d_name + sizeof prefix - 1, &end, 10);
        if (pid <= 0 || *end != '.') continue;
        int gone = kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        struct stat st;
        if (!gone || fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && now - st.st_mtime > 60)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// The guard: a process of its own session (a signal to our terminal or
// group leaves it be) that outlives us. It reads from in the hidden names
// that hold the recording, fd, and once we are gone (in closes, however we
// end) removes those that still do: a name that was renamed onto FILE, or
// never made, is not there, and a name now holding another file is kept.
// An empty name says that the names told before it are to be left.
[[noreturn]] static void record_guard_run(int in, int fd, const std::string &first) {
    setsid();
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    // Nothing of ours held open: a reader of our output sees its end when
    // we end. Our two first moved above the standard three.
    in = fcntl(in, F_DUPFD, 3);
    fd = fcntl(fd, F_DUPFD, 3);
    int null = open("/dev/null", O_RDWR);
    for (int i = 0; i < 3; i++)
        if (null >= 0 && null != i) dup2(null, i);
    int low = in < fd ? in : fd, high = in < fd ? fd : in;
    close_range(3, unsigned(low) - 1, 0);
    close_range(unsigned(low) + 1, unsigned(high) - 1, 0);
    close_range(unsigned(high) + 1, ~0U, 0);
    std::string names = first.empty() ? "" : first + '\0';
    char buf[4096];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n > 0) {
            names.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    size_t from = 0;
    for (size_t at = 0, end; (end = names.find('\0', at)) != std::string::npos; at = end + 1)
        if (end == at) from = end + 1;
    struct stat mine, st;
    if (fstat(fd, &mine) == 0) {
        for (size_t at = from, end; (end = names.find('\0', at)) != std::string::npos;
             at = end + 1) {
            const char *hidden = names.c_str() + at;
            if (lstat(hidden, &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino)
                unlink(hidden);
        }
    }
    _exit(0);
}

// Starts the guard for the recording f->fd and the hidden name f->temp (if
// any). Without one (no process to be had) a SIGKILL's leftover waits for
// record_remove_stale.
static void record_guard_start(record_file *f) {
    f->guard = -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[1]);
        record_guard_run(ends[0], f->fd, f->temp);
    }
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        return;
    }
    f->guard = ends[1];
}

// Tells the guard of a hidden name before it is made. Without a guard (none
// started, or killed), a SIGKILL's leftover waits for record_remove_stale.
static void record_guard_tell(const record_file *f, const std::string &hidden) {
    if (f->guard < 0) return;
    // A guard that is gone (killed with us) hears nothing: as without one.
    ssize_t sent = write(f->guard, hidden.c_str(), hidden.size() + 1);
    (void)sent;
}

// Checks where the recording goes and opens it there, unnamed; name is FILE
// as messages say it. 0 on failure, after the message.
static int record_file_open(const char *file, const std::string &name, record_file *f) {
    f->fd = -1;
    f->guard = -1;
    if (int err = record_follow(file, &f->target)) return record_file_fail(name, err);
    size_t slash = f->target.rfind('/');
    f->dir = slash == std::string::npos ? "." : slash == 0 ? "/" : f->target.substr(0, slash);
    f->replaces = stat(f->target.c_str(), &f->old) == 0;
    // Not there is fine (a new file); anything else (a loop further up, a
    // component that is no directory, no search permission) is said now.
    if (!f->replaces && errno != ENOENT) return record_file_fail(name, errno);
    if (f->replaces && S_ISDIR(f->old.st_mode)) return record_file_fail(name, EISDIR);
    if (f->replaces && !S_ISREG(f->old.st_mode)) {
        fprintf(stderr, "demo_record: cannot write %s: not a regular file\n", name.c_str());
        return 0;
    }
    record_remove_stale(f->dir);
    // Owner only while it is written; the final mode comes at the end.
    f->fd = open(f->dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (f->fd >= 0) {
        f->path = "/proc/self/fd/" + std::to_string(f->fd);
        if (access(f->path.c_str(), R_OK | W_OK) == 0) {
            // Only a replacement needs a name before the last step.
            if (f->replaces) record_guard_start(f);
            return 1;
        }
        close(f->fd);  // no /proc: FFmpeg could not open it
        f->fd = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return record_file_fail(name, errno);
    }
    // A file system without unnamed files: a short hidden name (FILE's own
    // may be as long as names go), removed on every ending but SIGKILL.
    std::string temp = f->dir + "/.demo_record." + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back(0);
    f->fd = mkostemp(buf.data(), O_CLOEXEC);
    if (f->fd < 0) return record_file_fail(name, errno);
    f->temp = f->path = buf.data();
    record_guard_start(f);
    return 1;
}

// Forgets the recording: nothing is left under any name.
static void record_file_drop(record_file *f) {
    if (!f->temp.empty()) unlink(f->temp.c_str());
    f->temp.clear();
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
}

// Whether a failed fchmod or fchown says only that the file system keeps no
// such thing (FAT through FUSE answers ENOSYS; others EPERM or ENOTSUP):
// the recording is then named with the modes that the file system gives.
static int record_no_modes(int err) {
    return err == ENOSYS || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP;
}

// Links the unnamed recording at to: 0 or the error.
static int record_link(const record_file *f, const std::string &to) {
    if (linkat(AT_FDCWD, f->path.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// Names the complete recording: FILE (or its link's target) now holds it, with
// the old file's permission bits and owner or a new file's. 0 on failure,
// after the message; the recording is then dropped, unless the old file is
// already gone (the message says where it is).
static int record_file_name(record_file *f, const std::string &name) {
    int err = 0;
    if (f->replaces) {
        // The owner first: a change of owner clears set-user-id bits. Where
        // the owner cannot be kept, neither are those bits: they would be
        // another user's rights.
        mode_t mode = f->old.st_mode & 07777;
        if (geteuid() == 0 && fchown(f->fd, f->old.st_uid, f->old.st_gid) != 0) {
            err = errno;
            mode &= 0777;
        }
        if ((!err || record_no_modes(err)) && fchmod(f->fd, mode) != 0) err = errno;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(f->fd, 0666 & ~mask) != 0) err = errno;
    }
    if (record_no_modes(err)) err = 0;
    int linked = 0;
    if (!err && f->temp.empty() && !f->replaces) {
        // A new file: named in one step, with no name before.
        err = record_link(f, f->target);
        linked = !err;
        if (err == EEXIST) err = 0;  // made meanwhile: replaced as below
    }
    if (!err && !linked && f->temp.empty()) {
        // linkat cannot replace a file: a short hidden name first (the
        // guard told of it), renamed onto the target in one step.
        for (unsigned n = 0;; n++) {
            char suffix[32];
            snprintf(suffix, sizeof suffix, "/.demo_record.%d.%u", int(getpid()), n);
            std::string hidden = f->dir + suffix;
            record_guard_tell(f, hidden);
            err = record_link(f, hidden);
            if (!err) {
                f->temp = hidden;
                break;
            }
            if (err != EEXIST || n == 1000) break;
        }
    }
    if (!err && !linked && rename(f->temp.c_str(), f->target.c_str()) != 0) {
        err = errno;
        // A file system that cannot rename onto a file (Debian 13's fusefat
        // answers EEXIST): the old FILE goes first. The guard leaves the
        // hidden name from then on, so that a kill between the two steps
        // leaves the recording under it rather than nothing at all.
        if (err == EEXIST) {
            record_guard_tell(f, "");
            err = unlink(f->target.c_str()) == 0 ? 0 : errno;
            if (!err && rename(f->temp.c_str(), f->target.c_str()) != 0) {
                // The old file is gone: the only copy left is not dropped.
                record_file_fail(name, errno);
                fprintf(stderr, "demo_record: the recording is kept as %s\n", f->temp.c_str());
                f->temp.clear();  // so that dropping the rest leaves it
                return 0;
            }
        }
    }
    if (err) {
        record_file_drop(f);
        return record_file_fail(name, err);
    }
    f->temp.clear();
    close(f->fd);
    f->fd = -1;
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

int main(int argc, char **argv) {
    // A reader of stderr that has gone must not end a recording nor turn a
    // success into a failure: its writes just fail.
    signal(SIGPIPE, SIG_IGN);
    record_options opt;
    int status = record_parse(argc, argv, &opt);
    if (status >= 0) return status;
    std::string name = record_quote(opt.file);
    const record_format *kind = record_out_kind(opt.file, opt.lossless);
    if (!kind) {
        if (opt.lossless)
            fprintf(stderr, "demo_record: --lossless writes .mkv files only: %s\n", name.c_str());
        else
            fprintf(stderr, "demo_record: unknown file type (not .mp4, .webm or .mkv): %s\n",
                    name.c_str());
        return 1;
    }
    if (opt.crf > kind->crf_max) {
        if (kind->crf_default < 0)
            fputs("demo_record: --crf has no meaning with --lossless\n", stderr);
        else
            fprintf(stderr, "demo_record: --crf for %s files runs from 0 to %d\n", kind->extension,
                    kind->crf_max);
        return 2;
    }

    std::string module_path;
    sound_module_locate("test.xm", &module_path);
    openmpt_module *module = sound_module_load(module_path.c_str());
    if (!module) {
        fputs("demo_record: cannot load the music: test.xm (missing, unreadable or not a module)\n",
              stderr);
        return 1;
    }

    struct sigaction sa = {};
    sa.sa_handler = record_on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    static record_file file;
    if (!record_file_open(opt.file, name, &file)) {
        sound_module_free(module);
        return 1;
    }

    // Every reading the demo would show, from the first: the clock only
    // runs forward, so they end at the first one past the end.
    int fps = opt.fps;
    int64_t frames = 0;
    while (!demo_time_ended(record_reading(frames, fps)))
        frames++;

    record_settings settings = {.width = record_width,
                                .height = record_height,
                                .fps = fps,
                                .rate = demo_mix_rate,
                                .crf = opt.crf,
                                .title = "Kelvra",
                                .name = name.c_str()};
    record_out *out = record_out_open(file.path.c_str(), kind, &settings);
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
    for (int64_t k = 0; ok && k < frames && !record_stop; k++) {
        double t0 = record_now();
        demo_draw(demo_angle(record_reading(k, fps)));
        double t1 = record_now();
        ok = record_out_picture(out, screen_pixels, k);
        // The music up to the end of this picture's time; where decoding
        // fails, silence, as the sound layer plays it.
        int64_t until = (k + 1) * demo_mix_rate / fps;
        size_t count = size_t(until - samples_done);
        sound.resize(2 * count);
        size_t got = sound_stream_read(&music, count, sound.data());
        memset(sound.data() + 2 * got, 0, 2 * (count - got) * sizeof(int16_t));
        if (ok && count) ok = record_out_sound(out, sound.data(), count);
        samples_done = until;
        double t2 = record_now();
        render_time += t1 - t0;
        encode_time += t2 - t1;
        record_bar(&progress, k + 1, frames, t2);
    }
    double t3 = record_now();
    if (ok && !record_stop) ok = record_out_finish(out);
    encode_time += record_now() - t3;
    record_out_free(out);
    sound_module_free(module);

    // A signal up to the naming interrupts (no file); one during it waits
    // for it, then is reported.
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, &before);
    int interrupted = ok && record_stop;
    if (ok && !interrupted) ok = record_file_name(&file, name);
    if (!ok || interrupted) record_file_drop(&file);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // Removed first, then said: the reader may be gone with the same signal.
    if (interrupted) {
        if (progress.terminal) fputc('\n', stderr);  // after the bar
        fputs("demo_record: interrupted\n", stderr);
    }
    if (!ok || interrupted) return 1;
    double total = record_now() - progress.start;
    fprintf(stderr,
            "demo_record: %s: %lld frames at %d fps in %.1f s; per frame: render %.3f ms, "
            "encode %.3f ms\n",
            name.c_str(), (long long)frames, fps, total, 1e3 * render_time / frames,
            1e3 * encode_time / frames);
    if (record_stop)
        fprintf(stderr, "demo_record: %s was complete when a signal came; it is kept\n",
                name.c_str());
    return 0;
}
