// Reading and decoding music modules for the sound layer and the recorder.
#include "sound_module.h"

#include <fcntl.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Larger files are refused unread: no module of ours comes near it, and it
// bounds what a hostile "test.xm" can make the program allocate.
static const off_t sound_module_max_file = 64 << 20;

// Opens name for reading with the real user's rights: when the program runs
// set-user-id or set-group-id (root, for the fullscreen kit), a user must not
// get it to read a file they could not read themselves. The effective ids are
// restored afterwards, since the display kit still needs them; if that fails
// the open counts as failed. -1 on failure.
static int sound_module_open_as_user(const char *name) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block
    uid_t euid = geteuid();
    uid_t ruid = getuid();
    gid_t egid = getegid();
    gid_t rgid = getgid();
    bool swap_uid = euid != ruid;
    bool swap_gid = egid != rgid;
    if (!swap_uid && !swap_gid) return open(name, flags);

    // Group first: once the user id is the real one, a set-user-id program
    // may no longer be allowed to change its group.
    if (swap_gid && setegid(rgid) != 0) return -1;
    if (swap_uid && seteuid(ruid) != 0) {
        // Failing to take the group back leaves the real user's, which
        // grants less, never more: the open fails either way.
        if (swap_gid && setegid(egid) != 0) return -1;
        return -1;
    }
    int fd = open(name, flags);
    bool restored = !swap_uid || seteuid(euid) == 0;
    restored = restored && (!swap_gid || setegid(egid) == 0);
    if (!restored) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Reads a whole regular file of at most sound_module_max_file bytes into a new
// malloc'd block. Null on failure; *size holds the byte count.
static void *sound_module_read_file(const char *name, size_t *size) {
    int fd = sound_module_open_as_user(name);
    if (fd < 0) return nullptr;
    struct stat st;
    // fstat on the open file, not stat on the name: no swap in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > sound_module_max_file) {
        close(fd);
        return nullptr;
    }
    size_t want = static_cast<size_t>(st.st_size);
    auto *data = static_cast<unsigned char *>(malloc(want));
    if (!data) {
        close(fd);
        return nullptr;
    }
    size_t got = 0;
    bool failed = false;
    while (got < want) {
        ssize_t n = read(fd, data + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;  // a file that shrank meanwhile is read as far as it goes
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (failed || got == 0) {
        free(data);
        return nullptr;
    }
    *size = got;
    return data;
}

openmpt_module *sound_module_load(const char *name) {
    if (!name) return nullptr;
    size_t size = 0;
    void *data = sound_module_read_file(name, &size);
    if (!data) return nullptr;
    // The C interface reports failures as null, never as exceptions; the
    // silent log and error functions keep libopenmpt off stderr.
    openmpt_module *module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, nullptr);
    free(data);  // libopenmpt keeps its own copy of what it needs
    if (!module) return nullptr;
    // The demo outlasts a short tune: loop for ever.
    openmpt_module_set_repeat_count(module, -1);
    // libopenmpt's default dither draws from a random seed, so no two
    // decodings would agree to the last bit; without it the samples are a
    // pure function of the file, and a recording holds exactly what plays.
    if (!openmpt_module_ctl_set_integer(module, "dither", 0)) {
        openmpt_module_destroy(module);
        return nullptr;
    }
    return module;
}

size_t sound_module_read(openmpt_module *module, int rate, size_t frames, int16_t *out) {
    size_t done = 0;
    // The song repeats without end, so a short read happens only at a
    // decoding failure.
    while (done < frames) {
        size_t got =
            openmpt_module_read_interleaved_stereo(module, rate, frames - done, out + 2 * done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

void sound_module_free(openmpt_module *module) {
    openmpt_module_destroy(module);
}

void sound_stream_start(sound_stream *stream, openmpt_module *module, int rate) {
    stream->module = module;
    stream->rate = rate;
    stream->used = 0;
    stream->held = 0;
}

size_t sound_stream_read(sound_stream *stream, size_t frames, int16_t *out) {
    size_t done = 0;
    while (done < frames) {
        if (stream->used == stream->held) {
            // A short block means decoding failed: what it holds is handed out,
            // and nothing comes after it.
            if (stream->held != 0 && stream->held < sound_module_block_frames) break;
            stream->held = sound_module_read(stream->module, stream->rate,
                                             sound_module_block_frames, stream->block);
            stream->used = 0;
            if (stream->held == 0) break;
        }
        size_t n = std::min(frames - done, stream->held - stream->used);
        memcpy(out + 2 * done, stream->block + 2 * stream->used, 2 * n * sizeof(int16_t));
        stream->used += n;
        done += n;
    }
    return done;
}
