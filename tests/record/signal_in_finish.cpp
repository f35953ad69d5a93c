// Preloaded into demo_record: the signal named by KELVRA_FINISH_SIGNAL (a
// number) arrives while the file's index is being written, after the last
// frame, where a late Ctrl-C or SIGTERM lands.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

extern "C" {

struct AVFormatContext;

int av_write_trailer(AVFormatContext *s) {
    using trailer_fn = int (*)(AVFormatContext *);
    static trailer_fn real = reinterpret_cast<trailer_fn>(dlsym(RTLD_NEXT, "av_write_trailer"));
    const char *sig = getenv("KELVRA_FINISH_SIGNAL");
    if (sig) kill(getpid(), atoi(sig));
    return real ? real(s) : -1;
}
}
