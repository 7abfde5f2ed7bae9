#!/usr/bin/env bash
# Checks that the build is reproducible: builds what ships a second time, from a copy of the sources
# in another folder, later, in another time zone and under another umask, and compares it byte for
# byte with a first build: the stripped Linux executable and its modules, the .deb, the Windows
# executable and the installer. diffoscope, when installed, shows what differs.
# Usage: reproducible.sh BUILD_DIR WINDOWS_BUILD_DIR (both built as make test builds them)
set -euo pipefail
build=$(realpath "${1:-build}")
win=$(realpath "${2:-build-windows}")
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
cd "$source"
# Both builds date their packages by the same commit (the copy has no git history to read it from).
SOURCE_DATE_EPOCH=$(packaging/source_date_epoch.sh)
export SOURCE_DATE_EPOCH

installer=$(cd "$win" && ls pictavo-desktop-*-setup.exe 2>/dev/null) ||
  { echo "reproducible: no installer in $win (scripts/windows-build.sh ${1:-build} ${2:-build-windows} builds it)" >&2; exit 1; }
cmake --build "$build" --target package >/dev/null  # the first build's .deb
deb=$(cd "$build/package" && ls pictavo-desktop_*.deb)
# Built only by the second build: what the executables, the packages and the installer need.
shipped=(pictavo-desktop norva_webext pictavo_translations pictavo_linux_files)

work=$(mktemp -d /tmp/pictavo-second-build.XXXXXX)
again=$work/elsewhere/pictavo-desktop
mkdir -p "$again"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | xargs -0 cp -P --parents -t "$again"
(
  cd "$again"
  umask 0027
  export TZ=Pacific/Kiritimati
  cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_WERROR=ON -DNORVA_TESTS=OFF >/dev/null
  cmake --build out --target "${shipped[@]}" >/dev/null
  (cd out && cpack --config CPackConfig.cmake >/dev/null)
  scripts/windows-build.sh out out-windows installer >/dev/null
)

status=0
compare() {  # NAME FIRST SECOND
  if cmp -s "$2" "$3"; then echo "reproducible: $1"; return; fi
  echo "NOT reproducible: $1 ($2 and $3 differ)" >&2
  status=1
  if command -v diffoscope >/dev/null; then
    diffoscope --text "$work/$1.diff" "$2" "$3" >/dev/null 2>&1 || true
    head -c 20000 "$work/$1.diff" >&2
  fi
}
mkdir -p "$work/stripped/first" "$work/stripped/second"
for f in pictavo-desktop pictavo-desktop-engine.so norva-window.so; do
  strip -o "$work/stripped/first/$f" "$build/bin/$f"
  strip -o "$work/stripped/second/$f" "$again/out/bin/$f"
  compare "$f" "$work/stripped/first/$f" "$work/stripped/second/$f"
done
compare "$deb" "$build/package/$deb" "$again/out/package/$deb"
compare pictavo-desktop.exe "$win/bin/pictavo-desktop.exe" "$again/out-windows/bin/pictavo-desktop.exe"
compare "$installer" "$win/$installer" "$again/out-windows/$installer"
if [ $status -eq 0 ]; then rm -rf "$work"; else echo "the second build and the differences: $work" >&2; fi
exit $status
