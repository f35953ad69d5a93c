# tools: render
# One frame of the demo into a PPM file, without a display (make_pictures.sh).
# It links the demo core alone, so no display kit may be needed to link it;
# kept out of the default build until the core's frame buffer and frame step
# modules link without one (they call ptc_open_display, ptc_present_frame).
add_executable(cube_frame EXCLUDE_FROM_ALL cube_frame.cpp)
target_link_libraries(cube_frame PRIVATE demo_core)
