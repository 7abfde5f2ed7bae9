#!/usr/bin/env bash
# Serves the bundled site on the demo build's own loopback port and starts the demo build on its
# tour. Usage: demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
# The port is the demo build's: its origin is compiled in, stated once in CMakeLists.txt.
origin=$(sed -n 's/^PICTAVO_DEMO_ORIGIN:STRING=//p' "$build/CMakeCache.txt")
port=${origin##*:}
[ -n "$origin" ] && [ "$port" != "$origin" ] || { echo "demo: no PICTAVO_DEMO_ORIGIN in $build/CMakeCache.txt" >&2; exit 1; }
app="$build/bin/pictavo-desktop-demo"
[ -x "$app" ] || { echo "demo: $app is not built (make demo builds it)" >&2; exit 1; }

python3 "$here/../tests/site/server.py" "$port" demo/index.html &
server=$!
# A data folder of the demo's own, gone when it ends: the tour leaves nothing in the user's (cookies,
# remembered answers) and runs beside a running app, which owns that folder. The user's own
# applications stay in reach, so that mail and web links open what they always open.
data=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$data"' EXIT
for _ in $(seq 100); do
  python3 -c "import socket, sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 0.2)" "$port" \
    2>/dev/null && break
  kill -0 $server 2>/dev/null || { echo "demo: the site could not start on port $port" >&2; exit 1; }
  sleep 0.05
done
echo "The tour: $origin/ (Ctrl+C ends the demo)"
XDG_DATA_DIRS="${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
  XDG_DATA_HOME="$data" "$here/with-display.sh" "$app"
