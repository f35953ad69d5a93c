# tools: sound
# make_xm writes the music module; its output is committed as assets/test.xm.
add_executable(make_xm make_xm.cpp)

# After changing the tune: `cmake --build OUT --target update_test_xm`, then
# commit assets/test.xm with it (a test checks that the two agree).
add_custom_target(update_test_xm
  COMMAND make_xm ${PROJECT_SOURCE_DIR}/assets/test.xm
  COMMENT "Writing assets/test.xm with make_xm")
