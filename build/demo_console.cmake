# demo_console: the demo with the console kit (a Linux console's whole screen
# through KMS/DRM; no X).
add_executable(demo_console ${PROJECT_SOURCE_DIR}/src/demo/main.cpp)
target_link_libraries(demo_console PRIVATE demo_core ptc_console sound)
add_dependencies(demo_console test_xm)
install(TARGETS demo_console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
