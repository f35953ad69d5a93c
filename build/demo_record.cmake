# demo_record: the whole run, picture and music, into one video file through
# FFmpeg's libraries. It draws with the demo's own code into the display-less
# kit, so it needs no display and links no X library.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale
  libswresample)
# The file writer, also linked by the tests that write pictures of their own.
add_library(record_out STATIC ${PROJECT_SOURCE_DIR}/src/record/record_out.cpp)
target_include_directories(record_out PUBLIC ${PROJECT_SOURCE_DIR}/src/record)
target_link_libraries(record_out PUBLIC PkgConfig::FFMPEG)
add_executable(demo_record ${PROJECT_SOURCE_DIR}/src/record/demo_record.cpp)
target_compile_definitions(demo_record PRIVATE KELVRA_VERSION="${PROJECT_VERSION}")
target_link_libraries(demo_record PRIVATE demo_core ptc_memory sound_module record_out)
add_dependencies(demo_record test_xm)
install(TARGETS demo_record RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
