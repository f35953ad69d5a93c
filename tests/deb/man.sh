#!/usr/bin/env bash
# Every program in the packages has a manual page, and every page renders
# without a warning from man (groff's and man's own), with the sections a
# user looks for. The fullscreen program's page says how an administrator
# makes it set-user-id and what it then does; the console program's names
# the group it needs; the recorder's lists its options.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/deb/common.sh"
e2e_init deb_e2e_man
command -v man >/dev/null || e2e_fail "no man (man-db)"
deb_need_built
pkg=$E2E_TMP/pkg
deb_unpack "$pkg"
export LC_ALL=C.UTF-8 MANWIDTH=80

programs=$(cd "$pkg/usr/bin" && ls)
[ -n "$programs" ] || e2e_fail "no programs in /usr/bin"
for prog in $programs; do
    page=$pkg/usr/share/man/man1/$prog.1.gz
    [ -s "$page" ] || e2e_fail "$prog has no manual page"
    man --warnings -l "$page" >"$E2E_TMP/$prog.txt" 2>"$E2E_TMP/$prog.err"
    e2e_expect_eq "man $prog: status" 0 "$?"
    e2e_expect_file_eq "man --warnings $prog: warnings" "" "$E2E_TMP/$prog.err"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS ENVIRONMENT FILES; do
        grep -qx "$section" "$E2E_TMP/$prog.txt" || e2e_fail "man $prog: no $section section"
    done
done
for prog in $(cd "$pkg/usr/share/man/man1" && ls | sed 's/\.1\.gz$//'); do
    [ -x "$pkg/usr/bin/$prog" ] || e2e_fail "a manual page for $prog, which is not installed"
done

# has PROGRAM TEXT...: each TEXT appears in PROGRAM's rendered page (lines
# joined, runs of spaces made one, as the reader sees the words).
has() {
    local prog=$1 text flat
    shift
    flat=$(tr '\n' ' ' <"$E2E_TMP/$prog.txt" | tr -s ' ')
    for text in "$@"; do
        [[ $flat == *"$text"* ]] || e2e_fail "man $prog does not say: $text"
    done
}
has demo_fullscreen "dpkg-statoverride --update --add root root 4755 /usr/bin/demo_fullscreen" \
    "with the rights of the user who started it" "gives up root for good"
has demo_console /usr/share/kelvra/test.xm "video group" SDL_AUDIODRIVER
has demo_record --fps --crf --lossless --help --version " -- " .mp4 .webm .mkv
has demo_windowed /usr/share/kelvra/test.xm SDL_AUDIODRIVER DISPLAY
has kelvra "kelvra [MODULE]" "demo_desktop [MODULE]" --help --version /usr/share/kelvra/test.xm
# SEE ALSO names the other pages, never the page itself; the desktop
# program's page is kelvra's, named as kelvra.
canon() { if [ "$1" = demo_desktop ]; then echo kelvra; else echo "$1"; fi; }
for prog in $programs; do
    see=$(sed -n '/^SEE ALSO$/,$p' "$E2E_TMP/$prog.txt" | tr '\n' ' ')
    [ -n "$see" ] || e2e_fail "man $prog: no SEE ALSO"
    for other in $programs; do
        if [ "$(canon "$other")" = "$(canon "$prog")" ]; then
            [[ $see == *"$other(1)"* ]] && e2e_fail "man $prog: SEE ALSO names itself ($other)"
        else
            [[ $see == *"$(canon "$other")(1)"* ]] ||
                e2e_fail "man $prog: SEE ALSO does not name $(canon "$other")"
        fi
    done
done
e2e_pass
