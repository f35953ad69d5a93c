// Preloaded into demo_record: the file system seems to have no unnamed files
// (open with O_TMPFILE fails with EOPNOTSUPP, as on some network and FUSE
// file systems).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

extern "C" {

static int no_tmpfile_open(const char *fn, const char *path, int flags, va_list args) {
    using open_fn = int (*)(const char *, int, ...);
    auto real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, fn));
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    mode_t mode = (flags & O_CREAT) ? va_arg(args, mode_t) : 0;
    return real ? real(path, flags, mode) : -1;
}

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = no_tmpfile_open("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = no_tmpfile_open("open64", path, flags, args);
    va_end(args);
    return fd;
}
}
