// The frame buffer, its row table and the program's side of the display kit.
// All globals are zero until screen_open; the blocks are never freed.
#pragma once

#include <cstdint>
#include <ctime>

extern int32_t screen_width;
extern int32_t screen_height;
extern uint32_t *screen_pixels;  // width * height pixels 0x00RRGGBB, rows packed
extern uint32_t **screen_rows;   // entry y = screen_pixels + y * width
extern time_t screen_epoch;      // time(NULL) right after the display opened
extern const char *demo_title;   // "Kelvra"

// 1 on success; 0 after "Out of memory\n" or "Unable to open display\n".
int screen_open(int32_t width, int32_t height);
void screen_clear(uint32_t value);
