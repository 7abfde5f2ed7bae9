#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix: quiet, with neither Mono nor Gecko
# (no .NET, no HTML engine), and without touching the user's ~/.wine. The prefix is created once
# (about 10 s) and one wine server stays up between runs.
# Usage: wine.sh PROGRAM.exe [ARGS...]; WINEPREFIX may be set by the caller.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build-windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.ready"
  fi
) 9>"$WINEPREFIX.lock"
# One server for a minute after the last program, and the prefix's services started with no
# output of ours: they outlive the program, and must not hold its output pipe open.
/usr/lib/wine/wineserver -p 60 </dev/null >/dev/null 2>&1 || true
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
