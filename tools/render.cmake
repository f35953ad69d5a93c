# tools: render
# One frame of the demo into a PPM file, without a display (make_pictures.sh).
# The frame buffer and frame-step modules also hold the calls that open and
# present a display, so a kit is linked; cube_frame never opens it.
add_executable(cube_frame cube_frame.cpp)
target_link_libraries(cube_frame PRIVATE demo_core offscreen ptc_windowed ppm)
