# demo_windowed: the demo with the windowed kit (an X window over MIT-SHM).
add_executable(demo_windowed ${PROJECT_SOURCE_DIR}/src/demo/main.cpp)
target_link_libraries(demo_windowed PRIVATE demo_core ptc_windowed sound)
add_dependencies(demo_windowed test_xm)
install(TARGETS demo_windowed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
