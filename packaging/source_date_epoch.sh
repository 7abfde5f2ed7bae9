#!/bin/sh
# Prints the time that dates the files the packages hold, so that two builds of one commit give the
# same bytes: SOURCE_DATE_EPOCH when it is set (as Debian's build tools set it), else the time of
# the commit that is checked out; outside a git checkout (a source archive), noon UTC of the
# release date (packaging/linux/CMakeLists.txt, as the changelog is dated).
set -eu
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
  exit 0
fi
cd "$(dirname "$0")/.."
if git log -1 --format=%ct 2>/dev/null; then exit 0; fi
release=$(sed -n 's/^set(PICTAVO_RELEASE_DATE \([0-9-]*\))$/\1/p' packaging/linux/CMakeLists.txt)
[ -n "$release" ] || { echo "source_date_epoch: no commit and no release date to date the packages by" >&2; exit 1; }
echo "source_date_epoch: not a git checkout: the packages are dated by the release date, $release" >&2
date -u -d "$release 12:00" +%s
