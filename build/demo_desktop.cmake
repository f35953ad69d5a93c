# demo_desktop: the demo with the desktop kit (the desktop's screen filled
# without a mode switch, the frame scaled by whole steps).
add_executable(demo_desktop ${PROJECT_SOURCE_DIR}/src/demo/main.cpp)
target_link_libraries(demo_desktop PRIVATE demo_core ptc_desktop sound)
add_dependencies(demo_desktop test_xm)
install(TARGETS demo_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
