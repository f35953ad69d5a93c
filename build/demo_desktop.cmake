# demo_desktop: the demo with the desktop kit (the desktop's screen filled
# without a mode switch, the frame scaled by whole steps). Its own entry reads
# the command line (a module to play, --help, --version), then runs the
# demo's main, compiled here as demo_main.
add_library(demo_desktop_main OBJECT ${PROJECT_SOURCE_DIR}/src/demo/main.cpp)
target_compile_definitions(demo_desktop_main PRIVATE main=demo_main)
target_link_libraries(demo_desktop_main PRIVATE demo_core sound)
add_executable(demo_desktop ${PROJECT_SOURCE_DIR}/src/program/desktop_main.cpp
  $<TARGET_OBJECTS:demo_desktop_main>)
target_compile_definitions(demo_desktop PRIVATE KELVRA_VERSION="${PROJECT_VERSION}")
target_link_libraries(demo_desktop PRIVATE demo_core ptc_desktop sound sound_module)
add_dependencies(demo_desktop test_xm)
install(TARGETS demo_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# kelvra, the command users type: a link to demo_desktop, beside it in the
# build tree and in bin/.
add_custom_command(TARGET demo_desktop POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink demo_desktop ${CMAKE_BINARY_DIR}/kelvra)
install(FILES ${CMAKE_BINARY_DIR}/kelvra DESTINATION ${CMAKE_INSTALL_BINDIR})
