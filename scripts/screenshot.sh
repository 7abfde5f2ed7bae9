#!/usr/bin/env bash
# Inside an X session: starts the app on the test site, waits for the page, saves a screenshot.
# Usage: screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build=${1:-build}
out=${2:-screenshot.png}
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/../tests/site/server.py" 47180 >/dev/null &
server=$!
data=$(mktemp -d)
G_DEBUG=fatal-criticals XDG_DATA_HOME="$data" "$here/../$build/bin/pictavo-desktop-testsite" &
app=$!
trap 'kill $app $server 2>/dev/null || true; rm -rf "$data"' EXIT
xdotool search --sync --onlyvisible --pid "$app" >/dev/null
sleep 2  # let the page paint
import -window root "$out"
echo "Saved $out"
