#!/usr/bin/env bash
# Installs the Debian packages a set needs, plus any named after it (the benchmarks add theirs);
# does nothing when all are there. Usage: deps.sh run|test [PACKAGE...]
#   run   building the app and running it (make run, make demo)
#   test  that and everything the tests, the Windows build and the packages need (make test)
set -euo pipefail
run=(
  build-essential cmake ninja-build pkg-config          # toolchain
  libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev         # the Linux back end
  libenchant-2-dev hunspell-en-us                       # the engine's spell checker
  nlohmann-json3-dev libbrotli-dev libpcre2-dev         # JSON, compression, regular expressions
  librsvg2-dev                                          # renders the icon from its vector master
  gettext                                               # the catalogues of the app's words
  xvfb openbox x11-utils python3                        # a private X server when there is no display; the demo's site
)
test=(
  hunspell-de-de                                        # a second spelling language to test
  libgtest-dev libgmock-dev libbenchmark-dev googletest # unit tests; the benchmarks' own programs
  libtsan2 clang libclang-rt-14-dev                     # ThreadSanitizer; libFuzzer (make fuzz)
  xdotool wmctrl x11-apps                               # a private desktop for end-to-end tests
  chromium imagemagick nodejs                           # second engine, screenshots; URL checks
  xclip dbus python3-gi                                 # clipboard; private session buses, recording services
  at-spi2-core python3-pyatspi                          # the accessibility bus, read as a screen reader does
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # the Windows cross build
  wine64 wine dpkg-dev python3-pefile                   # ... run under Wine; sources to build; the file read back
  nsis openssl osslsigncode                             # the Windows installer; signed files for its tests
  lintian desktop-file-utils appstream                  # the Debian package checked (make package)
  clang-format                                          # the format check
  diffoscope-minimal                                    # shows what differs between two builds of one commit
)
case "${1:-}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: deps.sh run|test [PACKAGE...]" >&2; exit 2 ;;
esac
shift
packages+=("$@")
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
