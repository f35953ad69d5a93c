// The sound layer's system calls on Linux (and in Emscripten's POSIX layer).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sound_os.h"

// When the program runs set-user-id or set-group-id (root, for the fullscreen
// kit), the file is opened with the real ids and the effective ones are
// restored afterwards, since the display kit still needs them; if that fails
// the open counts as failed.
int sound_os_open(const char *name) {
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

bool sound_os_absent(const char *name) {
    struct stat st;
    return lstat(name, &st) != 0 && errno == ENOENT;
}

// The installed data directory as seen from the installed programs' directory
// (CMake's, from GNUInstallDirs): the lookup holds wherever the tree is put,
// a package, a prefix of the user's or a staging directory.
#ifndef KELVRA_DATA_FROM_BIN
#define KELVRA_DATA_FROM_BIN "../share/kelvra"
#endif

bool sound_os_installed(const char *name, std::string *path) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    char *slash = strrchr(exe, '/');
    if (!slash) return false;
    *slash = '\0';
    std::string found = std::string(exe) + "/" KELVRA_DATA_FROM_BIN "/" + name;
    struct stat st;
    if (stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *path = found;
    return true;
}

// ALSA's library reports errors on stderr by its own means, not through
// SDL's log: when there is no card (about eight lines at open) and on a
// buffer underrun during playback.
static void sound_alsa_nothing(const char *, int, const char *, int, const char *, ...) {}

void sound_os_quiet_drivers() {
    // Only if SDL's ALSA driver has already loaded the library: never load it
    // ourselves.
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) return;
    using alsa_handler = void (*)(const char *, int, const char *, int, const char *, ...);
    auto set_handler =
        reinterpret_cast<int (*)(alsa_handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(sound_alsa_nothing);
    dlclose(alsa);
}

// Other drivers and the libraries under them (sound servers, plugins) may
// write on stderr while the output is opened or closed. Those steps run on
// the program's thread before playback or after it, so fd 2 is pointed at
// /dev/null around them; saved is the descriptor it was.
int sound_os_mute_stderr() {
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return -1;
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || dup2(null_fd, 2) < 0) {
        if (null_fd >= 0) close(null_fd);
        close(saved);
        return -1;
    }
    close(null_fd);
    return saved;
}

void sound_os_unmute_stderr(int saved) {
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
}
