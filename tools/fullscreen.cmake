# tools: fullscreen
# fullscreen_vidmode: the current video mode and viewport, for the
# fullscreen tests (on the host's Xorg and inside the VM).
add_executable(fullscreen_vidmode ${CMAKE_CURRENT_SOURCE_DIR}/vm/vidmode.cpp)
target_link_libraries(fullscreen_vidmode PRIVATE PkgConfig::X11 PkgConfig::XF86)
