#!/usr/bin/env bash
# The README's web command on a fresh Debian (this machine's release) that
# has only the packages the README names: `./demo.sh web PORT`, as root
# with no display, installs what it needs, builds the page and serves it,
# printing the URL on a line of its own; that URL, opened in the host's Chromium (the root shares the
# host's network), runs the demo to its end (the clock sped up).
#
# The root is a fresh copy of the cached base root (tests/e2e/fresh_root_lib.sh);
# the clone takes the committed HEAD of $SRC. It takes minutes, so it runs
# only when CI is set or KELVRA_FRESH_ROOT=1.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
. "$SRC/tests/e2e/fresh_root_lib.sh"
e2e_init web_e2e_fresh_root
fresh_root_gate
export WEB_TEST_MODULES=$OUT/web-test/node_modules
[ -x /usr/bin/chromium ] || e2e_skip "no /usr/bin/chromium (tools/deps.sh: deps_web_test)"
[ -d "$WEB_TEST_MODULES/puppeteer-core" ] ||
    e2e_skip "no puppeteer-core under $OUT/web-test (test.sh installs it)"
start=$SECONDS

cache=$OUT/fresh-root
fresh_root_clone "$cache" kelvra-web-root
root=$FRESH_ROOT

# A port nobody listens on.
for port in $(seq 18000 18099); do
    (: >"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
done
log=$E2E_TMP/demo.log
fresh_root_run "$cache" "$root" bash -c "cd /root/kelvra && ./demo.sh web $port" \
    </dev/null >"$log" 2>&1 &
server=$!
# The server runs until stopped: stop it before the root is removed (first
# of the exit's commands). unshare ignores SIGTERM while it waits for the
# root's first process; its SIGKILL ends that process (--kill-child), and
# with it every process in the root's PID namespace.
E2E_ON_EXIT=('for p in $(pgrep -P "$server"); do kill -KILL "$p"; done; wait "$server"'
    "${E2E_ON_EXIT[@]}")
# fail_kept MESSAGE: keeps demo.sh's output and the build logs, then fails.
fail_kept() {
    fresh_root_keep "$log" "$root"/root/kelvra/out/web-build/*.log "$root"/root/kelvra/out/web-deps/*.log
    e2e_fail "$@"
}

url=http://127.0.0.1:$port/
until grep -qx "$url" "$log"; do
    kill -0 "$server" 2>/dev/null || fail_kept "./demo.sh web ended before it served"
    [ $((SECONDS - start)) -lt 1500 ] || fail_kept "./demo.sh web printed no URL in 1500 s"
    sleep 2
done
served=$SECONDS
WEB_CHECK=fresh_root node "$SRC/tests/web/page.js" "$url" full_run ||
    fail_kept "the served page did not run to its end"
echo "web_e2e_fresh_root: served after $((served - start)) s (fresh root, installs, builds)"
e2e_pass
