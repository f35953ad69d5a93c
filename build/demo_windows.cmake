# demo_desktop.exe: the demo for 64-bit Windows, built by build/windows.sh
# with build/mingw-w64.cmake: the core unchanged, the Win32 kit and the sound
# layer as on Linux, over SDL2 and libopenmpt cross-built as static
# libraries into KELVRA_WINDOWS_DEPS. One file with no DLL of its own: the
# C++ runtime is linked in too. The zip for users is KELVRA_WINDOWS_ZIP.
set(KELVRA_WINDOWS_DEPS "" CACHE PATH "Prefix of SDL2 and libopenmpt built for Windows")
set(KELVRA_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/kelvra-${PROJECT_VERSION}-windows-x64.zip
  CACHE FILEPATH "The zip for users")
if(NOT EXISTS ${KELVRA_WINDOWS_DEPS}/lib/libSDL2.a OR NOT EXISTS ${KELVRA_WINDOWS_DEPS}/lib/libopenmpt.a)
  message(FATAL_ERROR "No Windows SDL2 and libopenmpt under KELVRA_WINDOWS_DEPS (build/windows.sh builds them)")
endif()
enable_language(RC)

# Their static link lines, as their own pkg-config files give them, under
# the names the native build's pkg-config gives them, so the sound code's
# own build description serves both.
set(ENV{PKG_CONFIG_LIBDIR} ${KELVRA_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
pkg_check_modules(WIN_SDL2 REQUIRED sdl2)
pkg_check_modules(WIN_OPENMPT REQUIRED libopenmpt)
foreach(lib SDL2 OPENMPT)
  add_library(PkgConfig::${lib} INTERFACE IMPORTED)
  # SDL2main would bring a WinMain of its own; the demo's main is the entry.
  list(REMOVE_ITEM WIN_${lib}_STATIC_LDFLAGS -lSDL2main -mwindows)
  list(REMOVE_ITEM WIN_${lib}_STATIC_CFLAGS_OTHER -Dmain=SDL_main)
  set_target_properties(PkgConfig::${lib} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${WIN_${lib}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${WIN_${lib}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${WIN_${lib}_STATIC_LDFLAGS}")
endforeach()

# The conversions' AVX2 code keeps 32-byte vectors on the stack, which the
# Windows ABI aligns to 16 bytes only and GCC does not realign (GCC bug
# 54412): the assembler turns the aligned moves into unaligned ones.
add_compile_options(-Wa,-muse-unaligned-vector-move)

add_subdirectory(src/demo)
add_subdirectory(src/sound)
add_subdirectory(src/display)

# GUI subsystem: no console window opens when it is started from Explorer
# (the kit writes to the console it was started from). -static: libstdc++,
# libgcc and winpthread inside the program, not beside it as DLLs; -s: no
# symbol tables (a quarter of the size).
add_executable(demo_desktop WIN32 ${PROJECT_SOURCE_DIR}/src/demo/main.cpp
  ${PROJECT_SOURCE_DIR}/src/display/win32/ptc_win32.rc)
target_link_libraries(demo_desktop PRIVATE demo_core ptc_win32 sound)
target_link_options(demo_desktop PRIVATE -static -s)

# The zip: exactly the program, the music, the licence and a README.txt,
# at its top. README.txt with CRLF line ends, which every Notepad shows.
set(zip_dir ${CMAKE_BINARY_DIR}/zip)
set(zip_readme ${CMAKE_BINARY_DIR}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/build/windows_readme.txt ${zip_readme} @ONLY
  NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${KELVRA_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_desktop> ${zip_dir}/demo_desktop.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/test.xm ${zip_dir}/test.xm
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${zip_dir}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy ${zip_readme} ${zip_dir}/README.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KELVRA_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir} ${CMAKE_COMMAND} -E tar cf ${KELVRA_WINDOWS_ZIP}
    --format=zip demo_desktop.exe test.xm LICENSE README.txt
  DEPENDS demo_desktop ${PROJECT_SOURCE_DIR}/assets/test.xm ${PROJECT_SOURCE_DIR}/LICENSE
    ${zip_readme}
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${KELVRA_WINDOWS_ZIP})

# The kit's present against StretchDIBits (tests/bench/bench_windows.sh runs
# it under wine): not part of the zip.
add_executable(bench_win32 EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/bench/bench_win32.cpp)
target_link_libraries(bench_win32 PRIVATE demo_core ptc_win32)
target_link_options(bench_win32 PRIVATE -static)
