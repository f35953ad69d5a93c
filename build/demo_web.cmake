# demo_web: the demo in a web page, built by build/web.sh under Emscripten:
# the core unchanged, the web kit (a canvas) and the web sound layer
# (WebAudio, decoding through the shared module code), over libopenmpt built
# for WebAssembly. The page, the program and test.xm go to KELVRA_WEB_SITE,
# a static site.
set(KELVRA_WEB_OPENMPT "" CACHE PATH "Prefix of libopenmpt built for WebAssembly")
set(KELVRA_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the site is put")
if(NOT EXISTS ${KELVRA_WEB_OPENMPT}/lib/libopenmpt.a)
  message(FATAL_ERROR "No WebAssembly libopenmpt under KELVRA_WEB_OPENMPT (build/web.sh builds it)")
endif()
# Under the name the native build's pkg-config gives it, so the sound code's
# own build description serves both.
add_library(PkgConfig::OPENMPT STATIC IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES
  IMPORTED_LOCATION ${KELVRA_WEB_OPENMPT}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${KELVRA_WEB_OPENMPT}/include)

# SIMD pays: without it the frame's work takes about three times as long
# (tests/bench/bench_web.sh).
option(KELVRA_WEB_SIMD "Build with WebAssembly SIMD (-msimd128)" ON)
if(KELVRA_WEB_SIMD)
  add_compile_options(-msimd128)
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KELVRA_WEB_SITE})
add_subdirectory(src/demo)
add_subdirectory(src/sound)
add_subdirectory(src/display)

add_executable(demo_web ${PROJECT_SOURCE_DIR}/src/demo/main.cpp
  ${PROJECT_SOURCE_DIR}/src/web/web_clock.cpp)
target_link_libraries(demo_web PRIVATE demo_core ptc_web sound_web)
# ASYNCIFY: main's loop blocks in present while the browser draws the page
# and delivers input. Only direct calls lead to the two waits (FSOUND_Init's
# and present's), so calls through pointers are not instrumented: that
# leaves libopenmpt's virtual calls alone and the program 37% smaller
# (2,444,116 B against 1,556,441 B). EXIT_RUNTIME: exit and _exit end the run
# as natively, flushing standard output and telling the page. test.xm is
# fetched by the page into the program's file system before main starts.
target_link_options(demo_web PRIVATE -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=FS,ccall
  -fexceptions)
# The page's clock must be the project's with every Emscripten.
add_custom_command(TARGET demo_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DJS=$<TARGET_FILE:demo_web> -P ${PROJECT_SOURCE_DIR}/build/web_clock_check.cmake)

set(web_site_files
  ${PROJECT_SOURCE_DIR}/src/web/index.html
  ${PROJECT_SOURCE_DIR}/src/sound/web/sound_web_worklet.js
  ${PROJECT_SOURCE_DIR}/assets/test.xm)
set(web_site_copies "")
foreach(file ${web_site_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${KELVRA_WEB_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${KELVRA_WEB_SITE}/${name}
    DEPENDS ${file})
  list(APPEND web_site_copies ${KELVRA_WEB_SITE}/${name})
endforeach()
add_custom_target(web_site ALL DEPENDS ${web_site_copies})

# The benchmark of the frame's work (tests/bench/bench_web.sh, which builds
# it with and without SIMD in build trees of its own): not part of the site.
add_executable(bench_web EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/bench/bench_web.cpp)
target_link_libraries(bench_web PRIVATE demo_core ptc_web)
