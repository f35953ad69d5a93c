# tools: record
# demo_record: the whole run, picture and music, into one video file through
# FFmpeg's libraries. Like cube_frame it links a kit that it never opens.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale
  libswresample)
add_executable(demo_record record/demo_record.cpp record/record_out.cpp)
target_link_libraries(demo_record PRIVATE demo_core offscreen ptc_windowed sound_module PkgConfig::FFMPEG)
add_dependencies(demo_record test_xm)
