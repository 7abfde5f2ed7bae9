#!/usr/bin/env bash
# Serves the bundled test site on loopback and starts the app built against it.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/../tests/site/server.py" 47180 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.3
"$here/with-display.sh" "$here/../$build/bin/pictavo-desktop-testsite"
