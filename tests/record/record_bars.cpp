// record_bars FILE [--lossless]: a short file of the kind FILE names, written
// by demo_record's writer, whose pictures are three upright bars of pure red,
// green and blue (each 640/3 pixels wide, full height) over a second of
// silence, so that a test can read the colours back through the file's tags.
#include <cstdio>
#include <cstring>
#include <vector>

#include "record_out.h"

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--lossless") != 0)) {
        fputs("usage: record_bars FILE [--lossless]\n", stderr);
        return 2;
    }
    const record_format *format = record_out_kind(argv[1], argc == 3);
    if (!format) {
        fprintf(stderr, "record_bars: no kind of file for %s\n", argv[1]);
        return 1;
    }
    const int width = 640, height = 480, fps = 4, rate = 44100;
    record_settings settings = {width, height, fps, rate, -1, "bars", argv[1]};
    record_out *out = record_out_open(argv[1], format, &settings);
    std::vector<uint32_t> pixels(size_t(width) * height);
    const uint32_t bars[3] = {0xff0000, 0x00ff00, 0x0000ff};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[size_t(y) * width + x] = bars[x * 3 / width];
    std::vector<int16_t> silence(2 * rate / fps);
    int ok = out != nullptr;
    for (int k = 0; ok && k < fps; k++)
        ok = record_out_picture(out, pixels.data(), k) &&
             record_out_sound(out, silence.data(), silence.size() / 2);
    if (ok) ok = record_out_finish(out);
    record_out_free(out);
    return ok ? 0 : 1;
}
