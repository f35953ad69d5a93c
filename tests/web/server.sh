#!/usr/bin/env bash
# ./demo.sh web's server (tools/web_serve.js) on its own loopback ports:
# server.sh CASE (faults, ports, caching, memory; tests/web/server.js).
. "$SRC/tests/e2e/lib.sh"
case=$1
e2e_init "web_e2e_server_$case"
command -v node >/dev/null || e2e_fail "no node (tools/deps.sh: deps_web)"
command -v mkfifo >/dev/null || e2e_fail "no mkfifo"
node "$SRC/tests/web/server.js" "$case" "$E2E_TMP" || exit 1
e2e_pass
