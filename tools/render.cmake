# tools: render
# One frame of the demo into a PPM file, without a display (make_pictures.sh).
add_executable(cube_frame cube_frame.cpp)
target_link_libraries(cube_frame PRIVATE demo_core)
