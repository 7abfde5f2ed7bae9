#!/usr/bin/env bash
# Runs a GUI command on the current display, or inside a private X server when there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then exec "$@"; fi
echo "No display: starting the app in a private X server (Xvfb + openbox)." >&2
exec "$here/xsession.sh" "$@"
