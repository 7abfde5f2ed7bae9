#!/usr/bin/env bash
# Starts the Windows executable under Wine (which has no WebView2 runtime), saves a screenshot of
# the missing-runtime dialog, then closes it. Run inside an X session. Usage: windows_screenshot.sh EXE OUT.png
set -euo pipefail
exe=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine.sh" "$exe" 2>/dev/null &
app=$!
for _ in $(seq 300); do
  dialog=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1 || true)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "${dialog:-}" ] || { echo "no dialog appeared" >&2; kill "$app"; exit 1; }
sleep 1  # let it finish drawing
import -window "$dialog" "$out"
xdotool key --window "$dialog" Return
wait "$app" || true  # ends through fail-fast, as it should
WINEPREFIX=${WINEPREFIX:-$here/../build-windows/wine-prefix} /usr/lib/wine/wineserver -k 2>/dev/null || true
echo "saved $out"
