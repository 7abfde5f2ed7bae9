#!/usr/bin/env bash
# Runs a GUI command on the current display, or inside a private X server when there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --announce ]; then  # inside the private X server: how to look at it, how to stop
  shift
  cat >&2 <<TEXT
No display: the app runs in a private X server (Xvfb + openbox) on display $DISPLAY.
  To see the window, take a screenshot of that display:  import -display $DISPLAY -window root shot.png
  (or \`make screenshot\`, which saves screenshots of the app on the test site in a server of its own).
  To stop the app: Ctrl+C.
TEXT
  exec "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then exec "$@"; fi
exec "$here/xsession.sh" "$0" --announce "$@"
