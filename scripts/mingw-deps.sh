#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build (brotli's decoder, PCRE2 with
# Unicode support) from Debian 12's own source packages: the upstream versions the Linux build
# links.
# Usage: mingw-deps.sh TOOLCHAIN_FILE; prints the install prefix.
# The result is cached under $XDG_CACHE_HOME (or ~/.cache), keyed by the package versions, the
# compiler's version and this script, so clean clones on one machine build it once; a build is
# moved into place only when complete.
set -euo pipefail
toolchain=$(realpath "$1")
brotli=1.0.9-2
pcre2=10.42-1
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
key=$(printf '%s\n' "$brotli" "$pcre2" "$compiler" | cat - "$0" "$toolchain" | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pictavo/mingw-deps
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's source archive through a private apt configuration: the system's own stays untouched.
mkdir -p "$work/lists/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$work/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
LIST
apt=(apt-get -qq -o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)
"${apt[@]}" update >&2
(cd "$work" && "${apt[@]}" source "brotli=$brotli" "pcre2=$pcre2" >&2)

stage=$work/prefix
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage"
        -DBUILD_SHARED_LIBS=OFF)
cmake -S "$work"/brotli-*/ -B "$work/brotli-build" "${common[@]}" -DBROTLI_DISABLE_TESTS=ON >&2
cmake --build "$work/brotli-build" --target install >&2
cmake -S "$work"/pcre2-*/ -B "$work/pcre2-build" "${common[@]}" -DPCRE2_SUPPORT_UNICODE=ON \
      -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF >&2
cmake --build "$work/pcre2-build" --target install >&2

mkdir -p "$cache"
rm -rf "$prefix.partial"
cp -a "$stage" "$prefix.partial"
touch "$prefix.partial/.complete"
mv -T "$prefix.partial" "$prefix" 2>/dev/null || rm -rf "$prefix.partial"  # another run won
echo "$prefix"
