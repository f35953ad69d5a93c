// Preloaded into demo_record: FFmpeg looks as if it had been built without
// the encoders named in KELVRA_HIDE_ENCODER (a comma-separated list).
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

extern "C" {

struct AVCodec;

const AVCodec *avcodec_find_encoder_by_name(const char *name) {
    using find_fn = const AVCodec *(*)(const char *);
    static find_fn real =
        reinterpret_cast<find_fn>(dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name"));
    const char *hidden = getenv("KELVRA_HIDE_ENCODER");
    size_t n = name ? strlen(name) : 0;
    for (const char *p = hidden; p && *p;) {
        const char *end = strchr(p, ',');
        size_t len = end ? size_t(end - p) : strlen(p);
        if (len == n && strncmp(p, name, n) == 0) return nullptr;
        p = end ? end + 1 : p + len;
    }
    return real ? real(name) : nullptr;
}
}
