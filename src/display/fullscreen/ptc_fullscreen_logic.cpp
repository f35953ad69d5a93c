#include "ptc_fullscreen_logic.h"

#include <cstring>

int ptc_fullscreen_choose(const ptc_fullscreen_mode *modes, int count, int current, int width,
                          int height, ptc_fullscreen_plan *plan) {
    if (count <= 0 || current < 0 || current >= count) return 0;
    // The current mode first: an exact match there needs no switch.
    if (modes[current].width == width && modes[current].height == height) {
        *plan = {current, 0, 0, width, height};
        return 1;
    }
    for (int i = 0; i < count; i++) {
        if (modes[i].width == width && modes[i].height == height) {
            *plan = {i, 0, 0, width, height};
            return 1;
        }
    }
    const ptc_fullscreen_mode &m = modes[current];
    if (m.width < width || m.height < height) return 0;
    *plan = {current, (m.width - width) / 2, (m.height - height) / 2, m.width, m.height};
    return 1;
}

int ptc_fullscreen_fits(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan) {
    size_t bytes = static_cast<size_t>(ptc_format_bytes(screen->format));
    if (bytes == 0 || !screen->base || plan->screen_width <= 0 || plan->screen_height <= 0)
        return 0;
    size_t row = static_cast<size_t>(plan->screen_width) * bytes;
    if (row > screen->pitch) return 0;
    size_t last = static_cast<size_t>(plan->screen_height - 1) * screen->pitch + row;
    return last <= screen->size;
}

void ptc_fullscreen_clear(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan) {
    size_t row = static_cast<size_t>(plan->screen_width) *
                 static_cast<size_t>(ptc_format_bytes(screen->format));
    for (int y = 0; y < plan->screen_height; y++)
        memset(screen->base + static_cast<size_t>(y) * screen->pitch, 0, row);
}

void ptc_fullscreen_draw(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan,
                         const uint32_t *pixels, int width, int height) {
    unsigned char *at =
        screen->base + static_cast<size_t>(plan->y) * screen->pitch +
        static_cast<size_t>(plan->x) * static_cast<size_t>(ptc_format_bytes(screen->format));
    ptc_format_convert(screen->format, pixels, width, height, at, screen->pitch);
}
