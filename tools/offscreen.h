// A frame buffer for tools that draw the demo's frames without a display:
// points the frame buffer globals (screen_pixels, screen_rows, the sizes) at
// a packed block of width x height pixels and its row table, and loads the
// cube into the_object. Both blocks live until the process ends, as the
// program's own do. Call once.
#pragma once

void offscreen_open(int width, int height);
