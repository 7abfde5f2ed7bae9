#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need, plus any named as arguments
# (the benchmarks add theirs); does nothing when all are there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config          # toolchain
  libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev         # the Linux back end
  libenchant-2-dev hunspell-en-us hunspell-de-de        # the engine's spell checker; two languages to test
  nlohmann-json3-dev libbrotli-dev libpcre2-dev         # JSON, compression, regular expressions
  librsvg2-dev                                          # renders the icon from its vector master
  libgtest-dev libgmock-dev libbenchmark-dev           # unit tests; the benchmarks' own programs
  libtsan2 clang libclang-rt-14-dev                     # ThreadSanitizer; libFuzzer (make fuzz)
  xvfb openbox xdotool wmctrl x11-utils x11-apps        # a private desktop for end-to-end tests
  python3 chromium imagemagick nodejs                   # test site, second engine, screenshots; URL checks
  xclip dbus python3-gi                                 # clipboard; private session buses, recording services
  at-spi2-core python3-pyatspi                          # the accessibility bus, read as a screen reader does
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # the Windows cross build
  wine64 wine dpkg-dev googletest python3-pefile        # ... run under Wine; sources to build; the file read back
  nsis openssl osslsigncode                             # the Windows installer; signed files for its tests
  lintian desktop-file-utils appstream                  # the Debian package checked (make package)
  gettext                                               # translations: extracted, merged, compiled
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
