# tests: sound
# The sound layer headless (SDL's dummy and disk drivers), and the music
# module against two independent readers and against its generator.
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)

# Plays a file for a while: for runs under faketime, a whole song in seconds.
add_executable(sound_play sound/sound_play.cpp)
target_link_libraries(sound_play PRIVATE sound)

add_executable(test_sound sound/load_test.cpp sound/play_test.cpp sound/module_test.cpp)
target_link_libraries(test_sound PRIVATE sound PkgConfig::OPENMPT PkgConfig::SDL2
  PkgConfig::XMP GTest::gtest_main)
target_compile_definitions(test_sound PRIVATE
  SOUND_TEST_XM="${PROJECT_SOURCE_DIR}/assets/test.xm"
  SOUND_MAKE_XM="$<TARGET_FILE:make_xm>"
  SOUND_PLAY="$<TARGET_FILE:sound_play>")
add_dependencies(test_sound make_xm sound_play)
# Tests that want another driver set it themselves, before FSOUND_Init.
gtest_discover_tests(test_sound PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" TIMEOUT 60)
