#!/usr/bin/env bash
# The translations' template, from the sources: the words of the parts the shell draws itself
# (norva/gtk) and of the desktop entry and metainfo as the build lays them out.
# Usage: update-translations.sh BUILD_DIR          refreshes po/*.pot and merges it into every po/*.po
#        update-translations.sh BUILD_DIR OUT.pot  writes the template to OUT.pot only (the tests compare)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
domain=pictavo-desktop
template=${2:-$root/po/$domain.pot}
linux=$build/desktop/linux
cd "$root"
# No file locations: the template changes only when a text does, whatever the build folder.
common=(--from-code=UTF-8 --no-location --sort-output --package-name="Pictavo Desktop" --msgid-bugs-address=desktop@pictavo.app)
xgettext "${common[@]}" --language=C++ --keyword=_ --keyword=N_ --keyword=ngettext:1,2 \
  --add-comments=TRANSLATORS: -o "$template.code" norva/gtk/*.cpp norva/gtk/*.hpp norva/gtk/downloads/*.cpp norva/gtk/downloads/*.hpp
xgettext "${common[@]}" -o "$template.data" "$linux"/untranslated/*.desktop "$linux"/untranslated/*.metainfo.xml
sed -i 's/charset=CHARSET/charset=UTF-8/' "$template.code" "$template.data"
msgcat --use-first --sort-output --no-location -o "$template" "$template.code" "$template.data"
rm -f "$template.code" "$template.data"
# The header's creation date would make every run differ.
sed -i '/^"POT-Creation-Date: /d' "$template"
[ $# -ge 2 ] && exit 0
for po in po/*.po; do
  [ -e "$po" ] || continue
  msgmerge --quiet --update --backup=none --no-location --sort-output "$po" "$template"
done
