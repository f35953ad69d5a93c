// module_decode FILE SECONDS OUT.raw: FILE decoded by libopenmpt itself, as
// a reference for what the programs play: SECONDS of it from its start at
// 44.1 kHz, 16-bit stereo (raw, little-endian, as SDL's disk driver writes),
// with the settings the demo's music must have (looping, no dither) and read
// in blocks of 1024 frames, as the programs read. Status 0, or 1 with a line.
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 4) {
        fputs("usage: module_decode FILE SECONDS OUT.raw\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    openmpt_module *mod = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr);
    if (!mod || !openmpt_module_ctl_set_integer(mod, "dither", 0)) {
        fprintf(stderr, "module_decode: libopenmpt refuses %s\n", argv[1]);
        return 1;
    }
    openmpt_module_set_repeat_count(mod, -1);
    const int rate = 44100, block = 1024;
    size_t want = static_cast<size_t>(atof(argv[2]) * rate);
    std::vector<int16_t> pcm(2 * block);
    FILE *out = fopen(argv[3], "wb");
    if (!out) {
        fprintf(stderr, "module_decode: cannot write %s\n", argv[3]);
        return 1;
    }
    for (size_t done = 0; done < want;) {
        size_t got = openmpt_module_read_interleaved_stereo(mod, rate, block, pcm.data());
        if (got == 0) break;
        // Little-endian, as the machine is.
        fwrite(pcm.data(), 4, got, out);
        done += got;
    }
    openmpt_module_destroy(mod);
    return fclose(out) == 0 ? 0 : 1;
}
