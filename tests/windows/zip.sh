#!/usr/bin/env bash
# The zip build/windows.sh leaves in OUT: exactly the program, the music, the
# licence and README.txt; the program a GUI one that imports nothing but
# Windows' own DLLs (SDL2, libopenmpt and the C++ runtime linked in), and
# whose clock (mingw-w64's gettimeofday) takes the precise wall clock.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
e2e_init windows_e2e_zip
e2e_need x86_64-w64-mingw32-objdump cmake
zip=$OUT/kelvra-$(deps_project_version "$SRC")-windows-x64.zip
[ -f "$zip" ] || e2e_skip "no $zip (build/windows.sh $OUT builds it)"

e2e_expect_eq "the zip's files" "LICENSE README.txt demo_desktop.exe test.xm" \
    "$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
cd "$E2E_TMP" && cmake -E tar xf "$zip" || e2e_fail "cannot unpack $zip"
cmp -s test.xm "$SRC/assets/test.xm" || e2e_fail "test.xm is not assets/test.xm"
cmp -s LICENSE "$SRC/LICENSE" || e2e_fail "LICENSE is not the project's"
# README.txt: build/windows_readme.txt with the version, every line ending in CRLF.
version=$(deps_project_version "$SRC")
sed "s/@PROJECT_VERSION@/$version/; s/\$/\r/" "$SRC/build/windows_readme.txt" >expected.txt
cmp -s README.txt expected.txt || e2e_fail "README.txt is not build/windows_readme.txt for $version with CRLF"

headers=$(x86_64-w64-mingw32-objdump -p demo_desktop.exe) || e2e_fail "objdump cannot read the program"
grep -q '^Magic.*(PE32+)' <<<"$headers" || e2e_fail "not a 64-bit program"
grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers" || e2e_fail "not a GUI program"
# Windows' own DLLs, as any program of this kind may import them.
windows_dlls=" advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
    setupapi.dll shell32.dll user32.dll version.dll winmm.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]')
[ -n "$imports" ] || e2e_fail "no imports read"
for dll in $imports; do
    [[ $windows_dlls == *" $dll"[[:space:]]* ]] || e2e_fail "imports $dll, not one of Windows' own"
done
# The lookup mingw-w64's gettimeofday makes (microseconds, on Windows 8 and
# later), not the coarse clock alone.
grep -aq GetSystemTimePreciseAsFileTime demo_desktop.exe ||
    e2e_fail "the program does not look up GetSystemTimePreciseAsFileTime"
e2e_pass
