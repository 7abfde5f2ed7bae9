#!/usr/bin/env bash
# Cross-builds the Windows side. Usage: windows-build.sh HOST_BUILD_DIR WINDOWS_BUILD_DIR [TARGET...]
# The build steps run on the host, so the host build makes them first.
set -euo pipefail
host=${1:-build}
win=${2:-build-windows}
shift 2 || true
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
cmake -S . -B "$host" -G Ninja -DNORVA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$host" --target norva-pack norva-icon pictavo-resources pictavo-installer-defines
deps=$("$here/mingw-deps.sh" cmake/mingw-w64.cmake)
# Microsoft's WebView2 SDK, for the tests only; without dotnet, the tests that need it do not run.
sdk=
if command -v dotnet >/dev/null; then sdk=$("$here/webview2-sdk.sh"); else echo "no dotnet: the Windows tests that need Microsoft's WebView2 SDK will not run" >&2; fi
cmake -S . -B "$win" -G Ninja -DNORVA_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DNORVA_HOST_TOOLS="$(realpath "$host")/tools" \
      -DNORVA_MINGW_DEPS="$deps" -DNORVA_WEBVIEW2_SDK="$sdk" -DNORVA_TESTS=ON >/dev/null
if [ $# -gt 0 ]; then cmake --build "$win" --target "$@"; else cmake --build "$win"; fi
