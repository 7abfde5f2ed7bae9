#!/usr/bin/env bash
# Builds and runs every test. Usage: test.sh BUILD_DIR SANITIZER_BUILD_DIR TSAN_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail
build=${1:-build}
san=${2:-build-sanitize}
tsan=${3:-build-tsan}
win=${4:-build-windows}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."

common=(-G Ninja -DNORVA_WERROR=ON -DNORVA_TESTS=ON)
cmake -S . -B "$build" "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
# The platform-independent core again, under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B "$san" "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DNORVA_CORE_ONLY=ON -DNORVA_SANITIZE=ON >/dev/null
cmake --build "$san"
# The tests of code that runs on several threads, under ThreadSanitizer (only that one program).
cmake -S . -B "$tsan" "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_CORE_ONLY=ON -DNORVA_TSAN=ON >/dev/null
cmake --build "$tsan" --target norva_thread_tests
# The Windows side, cross-built; its tests run under Wine.
"$here/windows-build.sh" "$build" "$win"

export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
"$here/check-format.sh" || status=1
# What ships, built a second time elsewhere, is the same bytes as the builds above.
"$here/reproducible.sh" "$build" "$win" || status=1
# Also replays each fuzz target's committed corpus (the tests fuzz.*).
ctest --test-dir "$san" --output-on-failure || status=1
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir "$tsan" --output-on-failure || status=1
"$here/xsession.sh" ctest --test-dir "$win" --output-on-failure || status=1
# Wine's server and services outlive the programs they ran; nothing of the tests stays behind.
WINEPREFIX="$(realpath "$win")/wine-prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
# End-to-end tests always get a private X server with a window manager: placement and
# maximizing depend on it, and nothing pops up on a developer's own desktop.
"$here/xsession.sh" ctest --test-dir "$build" --output-on-failure || status=1
exit $status
