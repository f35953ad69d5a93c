/*
 * Converts and writes the picture row by row through one reused buffer, leaving write errors to be
 * checked at the end.
 */
#include "ppm.h"

#include <cstdio>
#include <vector>

int ppm_write(const uint32_t *pixels, int32_t width, int32_t height, int32_t pitch,
              const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(3 * static_cast<size_t>(width));
    for (int32_t y = 0; y < height; y++) {
        // With width 2 and pitch 4, row 1 starts at pixel 4.
        const uint32_t *p = pixels + static_cast<size_t>(y) * pitch;
        for (int32_t x = 0; x < width; x++) {
            row[3 * x + 0] = static_cast<unsigned char>(p[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p[x]);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    // The error flag is sticky, so one check covers the earlier writes; fclose comes first below
    // so that it runs even after a failure.
    int ok = !ferror(f);
    return fclose(f) == 0 && ok;
}
