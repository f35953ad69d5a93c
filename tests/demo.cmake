# The frame buffer binding and the clock, without a display: the in-memory kit
# takes the place of a real one.
add_library(ptc_memory STATIC kit/ptc_memory.cpp)
target_link_libraries(ptc_memory PUBLIC demo_core ptc_quit)
target_include_directories(ptc_memory PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/kit)

add_executable(test_demo demo/screen_test.cpp demo/clock_test.cpp)
target_link_libraries(test_demo PRIVATE demo_core ptc_memory GTest::gtest_main)
# Sizes too large to allocate must come back as null, also under ASan.
gtest_discover_tests(test_demo PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1")

# Pins the two wall clocks that the demo reads, for end-to-end runs.
preload_shim(clock_shim demo/clock_shim.cpp)

foreach(script full_run start_failures escape pinned_clock installed)
  add_test(NAME demo_e2e_${script} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo/${script}.sh)
  set_tests_properties(demo_e2e_${script} PROPERTIES ENVIRONMENT "${KELVRA_E2E_ENV}" TIMEOUT 180)
endforeach()

# Benchmark of the frame step (built, not run by ctest): tests/bench/bench_demo.sh.
add_executable(bench_demo bench/bench_demo.cpp)
target_link_libraries(bench_demo PRIVATE demo_core ptc_windowed)

# ./demo.sh in a fresh Debian root that has only the README's packages:
# minutes, so only when CI is set or KELVRA_FRESH_ROOT=1. Plain build only.
if(NOT KELVRA_SANITIZE)
  add_test(NAME demo_fresh_root COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo/fresh_root.sh)
  set_tests_properties(demo_fresh_root PROPERTIES ENVIRONMENT "${KELVRA_E2E_ENV}"
    TIMEOUT 1800 SKIP_RETURN_CODE 77)
endif()
