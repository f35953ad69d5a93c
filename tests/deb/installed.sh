#!/usr/bin/env bash
# The packages as a user gets them, in a fresh root of this machine's
# Debian release that has only the README's packages
# (tests/e2e/fresh_root_lib.sh), by case:
#   install   `apt-get install ./kelvra_*.deb ./kelvra-record_*.deb` pulls
#             the dependencies from the archive (no recommends); the
#             statoverride the manual gives makes demo_fullscreen
#             set-user-id; a normal user, "player", to run the programs.
#             Prints what the packages cost in installed size. Leaves the
#             root for the cases below (ctest fixture deb_root).
#   windowed  demo_windowed, started by the user in their home directory on
#             an Xvfb with its clock pinned at 20.5 s, shows cube_frame's
#             picture for 20.5 s and ends at Escape as the demo does
#   kelvra    the same of kelvra (on a 640x480 screen its picture is the
#             frame itself); --help and --version
#   module    `kelvra MODULE` plays MODULE (the samples SDL's disk driver
#             gets are libopenmpt's decoding of that file, not test.xm's); a
#             file that is no module gives "Sound load error"
#   log_order kelvra and demo_windowed with standard output and standard
#             error in one log: the lines in their order at Escape, and after
#             SIGINT with the output through a pipe
#   record    `demo_record --lossless` there: frame 1230 is cube_frame's
#             picture at 20.5 s
#   launcher  the menu entry's command, run as a launcher runs it (in its
#             Path, else the user's home, no terminal, the session's
#             environment), starts and finds the module
#   purge     `apt-get purge` leaves none of the packages' files, and the
#             root goes
# The programs run inside the root; the X server, the screenshots and the
# expected pictures are the host's.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
. "$SRC/tests/e2e/fresh_root_lib.sh"
. "$SRC/tests/demo/common.sh"
. "$SRC/tests/deb/common.sh"
case=$1
e2e_init "deb_e2e_$case"
fresh_root_gate
deb_need_built

# in_root [NAME=VALUE...] COMMAND...: COMMAND in the root, as root.
in_root() {
    fresh_root_run "$DEB_CACHE" "$root" DEBIAN_FRONTEND=noninteractive "$@"
}

# The user who runs the programs, and their home.
user=player
home=/home/$user

# demo_in_root NAME READING COMMAND [NAME=VALUE...]: starts COMMAND (a shell
# line) in the root as the user, in their home directory, on the test's
# display, without sound (or with the NAME=VALUEs), its clock pinned at
# READING, with no terminal (e2e_start: standard input from /dev/null).
demo_in_root() {
    local name=$1 reading=$2 line=$3
    shift 3
    # A copy of each case's own: the cases run at once in one root, and a
    # copy made over a library that another program has mapped breaks it.
    local shim=$home/.clock_shim.$case.so
    [ -e "$root$shim" ] || cp "$OUT/clock_shim.so" "$root$shim" || e2e_fail "cannot copy the clock shim"
    e2e_start "$name" fresh_root_run "$DEB_CACHE" "$root" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
        "$@" KELVRA_CLOCK_READING="$reading" LD_PRELOAD="$shim" \
        setsid -w runuser -u "$user" -- bash -c "cd && $line"
}

# as_user COMMAND: a shell line run in the root as the user, in their home.
as_user() {
    in_root runuser -u "$user" -- bash -c "cd && $1"
}

# shows_frame NAME ID READING: window ID shows cube_frame's picture for
# READING (the first frame comes a moment after the window maps).
shows_frame() {
    local i
    "$OUT/cube_frame" "$3" "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame $3"
    for ((i = 0; i < 50; i++)); do
        e2e_screenshot "$2" "$E2E_TMP/shot.png" &&
            compare -metric AE "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" null: 2>/dev/null && return 0
        sleep 0.1
    done
    e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" "$1" ||
        e2e_fail "$1: the window differs from cube_frame at $3 s"
}

# ends_at_escape NAME ID: Escape in window ID ends the run as the demo does.
ends_at_escape() {
    e2e_send_escape "$2"
    e2e_expect_eq "$1: exit status" 1 "$(e2e_wait_exit "$E2E_PID" 20)"
    e2e_expect_file_eq "$1: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' \
        "$E2E_TMP/$1.out"
    e2e_expect_file_eq "$1: standard error" "ptc_cleanup_callback()"$'\n' "$E2E_TMP/$1.err"
}

debs=()
for p in "${DEB_PACKAGES[@]}"; do debs+=("./${p}_${DEB_VERSION}_amd64.deb"); done

case $case in
install)
    # A root an interrupted run left goes first.
    old=$(deb_root_made) && rm -rf "$old"
    rm -f "$DEB_DIR/root.path" "$DEB_DIR/root-files.txt"
    root=$(mktemp -d "$DEB_ROOT_TEMPLATE") || e2e_fail "no root directory"
    echo "$root" >"$DEB_DIR/root.path"
    fresh_root_make "$DEB_CACHE" "$root" || e2e_fail "no fresh root"
    for p in "${DEB_PACKAGES[@]}"; do cp "$(deb_file "$p")" "$root/root/" || e2e_fail "cp $p"; done
    in_root apt-get -q update >"$E2E_TMP/update.log" 2>&1 || {
        tail -n 20 "$E2E_TMP/update.log" >&2
        e2e_fail "apt-get update failed in the root"
    }

    # What each package brings: packages and KiB, the .deb's own size added.
    # cost DEB...: "COUNT KIB" of installing the DEBs into the root as it is.
    cost() {
        in_root bash -c 'cd /root && apt-get install -s -q --no-install-recommends "$@" |
            awk "/^Inst / { print \$2 }" >/root/cost.txt &&
            grep -vx -e kelvra -e kelvra-record /root/cost.txt |
            xargs -r apt-cache show --no-all-versions | awk "/^Installed-Size:/ { s += \$2 }
                END { print s + 0 }" && wc -l </root/cost.txt' cost "$@" | tr '\n' ' '
    }
    read -r demo_kib demo_n < <(cost "${debs[0]}")
    read -r both_kib both_n < <(cost "${debs[@]}")
    own() { dpkg-deb -f "$(deb_file "$1")" Installed-Size; }
    demo_kib=$((demo_kib + $(own kelvra)))
    both_kib=$((both_kib + $(own kelvra) + $(own kelvra-record)))

    in_root bash -c 'cd /root && apt-get install -y -q --no-install-recommends "$@"' install \
        "${debs[@]}" </dev/null >"$E2E_TMP/install.log" 2>&1 || {
        tail -n 30 "$E2E_TMP/install.log" >&2
        e2e_fail "apt-get install ${debs[*]} failed"
    }
    for p in "${DEB_PACKAGES[@]}"; do
        e2e_expect_eq "$p: installed" "install ok installed" \
            "$(in_root dpkg-query -W -f '${Status}' "$p")"
    done
    in_root dpkg -L "${DEB_PACKAGES[@]}" >"$DEB_DIR/root-files.txt" || e2e_fail "dpkg -L failed"
    in_root useradd -m -s /bin/bash "$user" || e2e_fail "cannot add the user $user"

    # The administrator's grant, as the manual page gives it, and its removal.
    in_root dpkg-statoverride --update --add root root 4755 /usr/bin/demo_fullscreen ||
        e2e_fail "dpkg-statoverride --add failed"
    e2e_expect_eq "demo_fullscreen after the statoverride" "4755 root:root" \
        "$(stat -c '%a %U:%G' "$root/usr/bin/demo_fullscreen")"
    in_root bash -c 'dpkg-statoverride --remove /usr/bin/demo_fullscreen &&
        chmod 755 /usr/bin/demo_fullscreen' || e2e_fail "dpkg-statoverride --remove failed"
    echo "installed size: kelvra $demo_n packages, $((demo_kib / 1024)) MiB;" \
        "with kelvra-record $both_n packages, $((both_kib / 1024)) MiB" \
        "(the recorder adds $((both_n - demo_n)) packages, $(((both_kib - demo_kib) / 1024)) MiB)"
    ;;
windowed | kelvra)
    root=$(deb_root)
    # At 640x480 the desktop program's picture is the frame, unscaled.
    E2E_GEOMETRY=640x480 e2e_xvfb 24
    demo_in_root "$case" 20.5 "exec timeout 60 ${case/windowed/demo_windowed}"
    id=$(e2e_wait_window Kelvra 20) ||
        e2e_fail "no window; $case said: $(cat "$E2E_TMP/$case.err")"
    shows_frame "$case" "$id" 20.5
    ends_at_escape "$case" "$id"
    if [ "$case" = kelvra ]; then
        e2e_expect_eq "kelvra --version" "kelvra (Kelvra) $DEB_PROJECT_VERSION" "$(as_user 'kelvra --version')"
        as_user 'kelvra --help' | grep -qx 'Usage: kelvra \[MODULE\]' || e2e_fail "kelvra --help"
    fi
    ;;
module)
    root=$(deb_root)
    module=$root$home/other.xm
    demo_other_module "$root/usr/share/kelvra/test.xm" "$module" || e2e_fail "cannot make other.xm"
    "$OUT/module_decode" "$module" 1 "$E2E_TMP/other.raw" &&
        "$OUT/module_decode" "$SRC/assets/test.xm" 1 "$E2E_TMP/test.raw" ||
        e2e_fail "module_decode failed"
    bytes=$((44100 * 4)) # one second
    cmp -s -n "$bytes" "$E2E_TMP/test.raw" "$E2E_TMP/other.raw" &&
        e2e_fail "other.xm's first second sounds like test.xm's"
    E2E_GEOMETRY=640x480 e2e_xvfb 24
    raw=$root$home/audio.raw
    rm -f "$raw"
    # The picture's clock pinned, the sound's real: the disk driver paces at
    # real time.
    demo_in_root module 3.25 "exec timeout 60 kelvra other.xm" SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$home/audio.raw"
    id=$(e2e_wait_window Kelvra 20) || e2e_fail "no window; kelvra said: $(cat "$E2E_TMP/module.err")"
    for ((i = 0; i < 200; i++)); do
        [ "$(stat -c %s "$raw" 2>/dev/null || echo 0)" -ge $((bytes + 8 * 4096)) ] && break
        sleep 0.05
    done
    ends_at_escape module "$id"
    demo_expect_played "$raw" "$E2E_TMP/other.raw" "$bytes"
    head -c 4096 /dev/urandom >"$root$home/noise.xm" && chmod 644 "$root$home/noise.xm"
    as_user 'SDL_AUDIODRIVER=dummy kelvra noise.xm' >"$E2E_TMP/noise.out" 2>"$E2E_TMP/noise.err"
    e2e_expect_eq "kelvra noise.xm: exit status" 1 "$?"
    e2e_expect_file_eq "kelvra noise.xm: standard output" "$DEMO_BANNER"$'\n' "$E2E_TMP/noise.out"
    e2e_expect_file_eq "kelvra noise.xm: standard error" "Sound load error"$'\n' "$E2E_TMP/noise.err"
    rm -f "$raw" "$module" "$root$home/noise.xm"
    ;;
log_order)
    root=$(deb_root)
    E2E_GEOMETRY=640x480 e2e_xvfb 24
    for program in kelvra demo_windowed; do
        log=$root$home/log
        rm -f "$log" "$root$home/int"
        demo_in_root "$program-escape" 3.25 "exec timeout 60 $program >log 2>&1"
        id=$(e2e_wait_window Kelvra 20) || e2e_fail "$program: no window: $(cat "$log")"
        e2e_send_escape "$id"
        e2e_expect_eq "$program at Escape: exit status" 1 "$(e2e_wait_exit "$E2E_PID" 20)"
        e2e_expect_file_eq "$program: the log at Escape" \
            "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n'"ptc_cleanup_callback()"$'\n' "$log"
        # SIGINT, sent once the window shows (the test touches int), while
        # the output goes through a pipe; timeout passes it on.
        rm -f "$log"
        demo_in_root "$program-sigint" 3.25 "{ timeout 60 $program 2>&1 & pid=\$!
            until [ -e int ]; do sleep 0.05; done; kill -INT \$pid; wait \$pid; } | cat >log"
        id=$(e2e_wait_window Kelvra 20) || e2e_fail "$program: no window: $(cat "$log")"
        touch "$root$home/int"
        e2e_wait_exit "$E2E_PID" 20 >/dev/null
        e2e_expect_file_eq "$program: the log after SIGINT" \
            "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' "$log"
    done
    rm -f "$log" "$root$home/int"
    ;;
record)
    root=$(deb_root)
    e2e_need ffmpeg
    . "$SRC/tests/record/common.sh"
    in_root bash -c 'cd /usr/share/kelvra && demo_record --lossless /root/lossless.mkv' \
        </dev/null >"$E2E_TMP/record.out" 2>"$E2E_TMP/record.err" ||
        e2e_fail "demo_record --lossless failed: $(cat "$E2E_TMP/record.err")"
    record_frames "$root/root/lossless.mkv" "$E2E_TMP" 1230 || e2e_fail "cannot decode frame 1230"
    rm -f "$root/root/lossless.mkv"
    "$OUT/cube_frame" 20.5 "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame 20.5"
    e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/1230.ppm" frame-1230 ||
        e2e_fail "frame 1230 differs from cube_frame at 20.5 s"
    ;;
launcher)
    root=$(deb_root)
    [ -x "$root/usr/bin/demo_desktop" ] || e2e_fail "the installed kelvra has no demo_desktop"
    entry=$root/usr/share/applications/kelvra.desktop
    key() {
        awk -v k="$1" '/^\[/ { g = $0 } g == "[Desktop Entry]" && index($0, k "=") == 1 {
            print substr($0, length(k) + 2) }' "$entry"
    }
    e2e_expect_eq "Terminal" false "$(key Terminal)"
    # A launcher runs Exec (no field codes here) in Path, detached from any
    # terminal, with the session's environment.
    e2e_xvfb 24
    path=$(key Path)
    demo_in_root launcher 20.5 "cd '${path:-.}' && exec timeout 60 $(key Exec)"
    id=$(e2e_wait_window Kelvra 20) ||
        e2e_fail "no window; $(key Exec) said: $(cat "$E2E_TMP/launcher.err")"
    grep -q 'Sound load error' "$E2E_TMP/launcher.err" && e2e_fail "$(key Exec) did not find test.xm"
    ends_at_escape launcher "$id"
    ;;
purge)
    root=$(deb_root_made) || e2e_skip "no root was made (deb_e2e_install did not run)"
    e2e_on_exit 'rm -rf "$root" "$DEB_DIR/root.path"'
    [ -s "$DEB_DIR/root-files.txt" ] || e2e_fail "the packages were not installed (deb_e2e_install)"
    in_root apt-get purge -y -q "${DEB_PACKAGES[@]}" </dev/null >"$E2E_TMP/purge.log" 2>&1 || {
        tail -n 20 "$E2E_TMP/purge.log" >&2
        e2e_fail "apt-get purge failed"
    }
    left=()
    while read -r path; do
        # Directories the system has anyway (/usr, /usr/share/man/man1...)
        # stay; nothing else may.
        if [ -d "$root$path" ]; then
            case $path in */kelvra | */kelvra-record) left+=("$path") ;; esac
        elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
            left+=("$path")
        fi
    done <"$DEB_DIR/root-files.txt"
    [ ${#left[@]} -eq 0 ] || e2e_fail "left after the purge: ${left[*]}"
    for p in "${DEB_PACKAGES[@]}"; do
        [ -z "$(in_root dpkg-query -W -f '${Status}' "$p" 2>/dev/null)" ] ||
            e2e_fail "dpkg still knows $p"
    done
    ;;
*) e2e_fail "unknown case: $case" ;;
esac
e2e_pass
