# demo_fullscreen: the demo with the fullscreen kit (XFree86-DGA and VidMode).
add_executable(demo_fullscreen ${PROJECT_SOURCE_DIR}/src/demo/main.cpp)
target_link_libraries(demo_fullscreen PRIVATE demo_core ptc_fullscreen sound)
add_dependencies(demo_fullscreen test_xm)
install(TARGETS demo_fullscreen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
