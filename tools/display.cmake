# tools: display
# The test pattern, shared by the display check and the tests.
add_library(display_pattern STATIC display_pattern.cpp)
target_include_directories(display_pattern PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(display_pattern PRIVATE ppm)

# Shows the pattern in a window through screen_open until Escape.
add_executable(display_check display_check.cpp)
target_link_libraries(display_check PRIVATE demo_core ptc_windowed display_pattern)
