// Preloaded into demo_record: the file system keeps no owners (fchown fails
// with EPERM, as on a network file system that maps root to nobody).
#include <sys/types.h>

#include <cerrno>

extern "C" int fchown(int, uid_t, gid_t) {
    errno = EPERM;
    return -1;
}
