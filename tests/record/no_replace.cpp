// Preloaded into demo_record: the file system cannot rename onto a file
// (rename fails with EEXIST while the new name exists, as Debian 13's
// fusefat does).
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" int rename(const char *from, const char *to) {
    using rename_fn = int (*)(const char *, const char *);
    auto real = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return real ? real(from, to) : -1;
}
