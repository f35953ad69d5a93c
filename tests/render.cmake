# tests: render
# Geometry, rasterizer, visibility and the renderer, without a display: the
# tests point the frame buffer globals at memory of their own. The in-memory
# kit only satisfies the display calls that the frame buffer module makes.
add_executable(test_render
  render/frame.cpp render/reference.cpp
  render/math_test.cpp render/object_test.cpp render/raster_test.cpp
  render/face_test.cpp render/render_test.cpp render/ppm_test.cpp)
target_include_directories(test_render PRIVATE render)
target_link_libraries(test_render PRIVATE demo_core ptc_memory ppm GTest::gtest_main)
gtest_discover_tests(test_render)

# Benchmark of the renderer (built, not run by ctest): out/bench_render.
find_package(benchmark REQUIRED)
add_executable(bench_render bench/bench_render.cpp)
target_link_libraries(bench_render PRIVATE demo_core ptc_memory benchmark::benchmark)
