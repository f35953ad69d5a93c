/*
 * Backs the screen globals with function-static storage, a zeroed pixel block and a table of
 * pointers into it, then loads the object.
 */
#include "offscreen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "object.h"
#include "screen.h"

void offscreen_open(int width, int height) {
    static std::vector<uint32_t> pixels;
    static std::vector<uint32_t *> rows;
    // Sized before the row table is filled, since a later reallocation would leave the row
    // pointers dangling.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; y++)
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * width;
    screen_width = width;
    screen_height = height;
    screen_pixels = pixels.data();
    screen_rows = rows.data();
    object_load(&the_object);
}
