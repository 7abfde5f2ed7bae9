#!/usr/bin/env bash
# Builds the installer with makensis. When sign.sh is given a certificate (see there), the program
# and the runtime helper are signed before they are packed (copies in signed/ beside the installer),
# and makensis signs the uninstaller and the installer; without one, nothing is signed.
# Usage: make-installer.sh OUTFILE DEFINES APP_EXE HELPER_EXE ICON
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: make-installer.sh OUTFILE DEFINES APP_EXE HELPER_EXE ICON" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
out=$1 defines=$2 app=$3 helper=$4 icon=$5
settings=$("$here/sign.sh" --settings)
signing=()
if [ -n "$settings" ]; then
  signed=$(dirname "$out")/signed
  rm -rf "$signed"
  mkdir -p "$signed"
  cp "$app" "$helper" "$signed/"
  app=$signed/$(basename "$app")
  helper=$signed/$(basename "$helper")
  "$here/sign.sh" "$app" "$helper"
  signing=(-DSIGN="$here/sign.sh")
fi
# makensis packs each file with its modification time, which setup gives the installed file: the
# commit's (source_date_epoch.sh), on copies, so that two builds of one commit give the same installer.
epoch=$("$here/../source_date_epoch.sh")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$app" "$helper" "$stage/"
app=$stage/$(basename "$app")
helper=$stage/$(basename "$helper")
touch -d "@$epoch" "$app" "$helper"
makensis -V2 -WX -DDEFINES="$defines" -DAPP_EXE="$app" -DHELPER_EXE="$helper" -DICON="$icon" -DOUTFILE="$out" \
         "${signing[@]}" "$here/installer.nsi"
