// Stands in for other processes' memory in an X server's IPC namespace:
// makes COUNT SysV segments of BYTES bytes, each filled with FILL, and leaves
// them there (they go with the namespace). Run it first in a fresh
// namespace, where the ids are 0, 1, ... as a client's own are in another
// fresh one; anywhere else it removes what it made and fails.
//
//   foreign_shm COUNT BYTES FILL

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 4) {
        fputs("usage: foreign_shm COUNT BYTES FILL\n", stderr);
        return 2;
    }
    int count = atoi(argv[1]);
    size_t bytes = strtoul(argv[2], nullptr, 0);
    int fill = static_cast<int>(strtol(argv[3], nullptr, 0));
    for (int i = 0; i < count; i++) {
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id != i) {
            if (id >= 0) shmctl(id, IPC_RMID, nullptr);
            fprintf(stderr, "foreign_shm: segment %d got id %d: not a fresh IPC namespace\n", i,
                    id);
            return 1;
        }
        void *addr = shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void *>(-1)) {
            perror("foreign_shm: shmat");
            return 1;
        }
        memset(addr, fill, bytes);
        shmdt(addr);
    }
    return 0;
}
