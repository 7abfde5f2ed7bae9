#!/bin/sh
# Prints the time that dates the files the packages hold, so that two builds of one commit give the
# same bytes: SOURCE_DATE_EPOCH when it is set (as Debian's build tools set it), else the time of
# the commit that is checked out.
set -eu
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
  exit 0
fi
cd "$(dirname "$0")/.."
git log -1 --format=%ct 2>/dev/null ||
  { echo "no SOURCE_DATE_EPOCH, and no git commit to take it from: set it to date the packages" >&2; exit 1; }
