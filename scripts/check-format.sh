#!/usr/bin/env bash
# Checks that every C++ file git knows is formatted as .clang-format says, and names those that
# are not, with how many of their lines a reformat would change. Usage: check-format.sh [--fix]
# (--fix reformats them in place).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (make test installs it)" >&2; exit 1; }
fix=false
[ "${1:-}" = --fix ] && fix=true
status=0 files=0 lines=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted, not yet committed
  changed=$(clang-format --style=file "$file" | diff -U0 "$file" - | grep -c '^-\([^-]\|$\)' || true)
  [ "$changed" -eq 0 ] && continue
  if $fix; then clang-format --style=file -i "$file"; continue; fi
  echo "not formatted ($changed lines): $file" >&2
  files=$((files + 1)) lines=$((lines + changed)) status=1
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h')
[ $status -eq 0 ] || echo "check-format: $files files, $lines lines to change; scripts/check-format.sh --fix reformats them" >&2
exit $status
