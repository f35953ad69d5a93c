# tests: display
# The screen formats and conversions, the check's pattern and the shared quit,
# without X.
add_executable(test_display display/ptc_format_test.cpp display/display_pattern_test.cpp
  display/ptc_quit_test.cpp)
target_link_libraries(test_display PRIVATE ptc_format ptc_quit display_pattern GTest::gtest_main)
gtest_discover_tests(test_display)

# Other processes' segments in an X server's IPC namespace, for the tests.
add_executable(foreign_shm display/foreign_shm.cpp)

# End to end: the windowed kit through the display check (tools/), each
# test under X servers of its own, so they run in parallel.
# display_e2e(NAME SCRIPT [ARGS...])
function(display_e2e name script)
  add_test(NAME display_e2e_${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/display/${script}.sh ${ARGN})
  set_tests_properties(display_e2e_${name} PROPERTIES ENVIRONMENT "${KELVRA_E2E_ENV}"
    TIMEOUT 120 SKIP_RETURN_CODE 77)
endfunction()
display_e2e(window window)
display_e2e(pixels_depth24 pixels xvfb 24)
display_e2e(pixels_depth16 pixels xvfb 16)
display_e2e(pixels_depth15 pixels xvfb 15)
display_e2e(pixels_bgr888 pixels xtigervnc 24 bgr888)
display_e2e(pixels_bgr565 pixels xtigervnc 16 bgr565)
display_e2e(no_display no_display)
display_e2e(refused_no_mit_shm refused no_mit_shm)
display_e2e(refused_depth8 refused depth8)
display_e2e(refused_attach refused attach)
display_e2e(refused_foreign_larger refused foreign_larger)
display_e2e(refused_foreign_smaller refused foreign_smaller)
display_e2e(desktop_openbox desktop openbox)
display_e2e(desktop_weston desktop weston)

# Benchmark of present (built, not run by ctest): tests/bench/bench_present.sh.
add_executable(bench_present bench/bench_present.cpp)
target_link_libraries(bench_present PRIVATE demo_core ptc_windowed)
