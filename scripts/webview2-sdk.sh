#!/usr/bin/env bash
# Fetches Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2) at the pinned versions
# through the .NET SDK's own client, for the Windows tests only: its WebView2.h builds the stand-in
# runtime and the conformance test, its WebView2Loader.dll is the discovery tests' oracle. The
# product never uses it.
# Usage: webview2-sdk.sh; prints a folder holding one folder per version (include/, x64/) and
# `versions`, newest first. Exits 3 without dotnet on PATH.
# Each package's SHA-512, as the restore records it and as its file hashes, must be the one
# below. Cached under $XDG_CACHE_HOME (or ~/.cache), keyed by this script; moved into place only
# when complete.
set -euo pipefail
# version and SHA-512 (base64) of each package, newest first: the newest loader decides, the older
# one shows where Microsoft's rules changed.
packages=(
  "1.0.4314.35 cOaiVqP3BmQHMnxGpZzANM22tUXgycrisyJHjIGNzIaMsm8iXj7Kx+ceYg+RbYwJtzT009qfcFTocvVLY+ekMw=="
  "1.0.2903.40 pDLSrpyma3xyOGXlw3Aowy7XceBdeJbukZzKLVdPCFvyfnn8PrCLylMn6c456ja0TcOOal8IdQCVONDRU2OGkw=="
)
if ! command -v dotnet >/dev/null; then
  echo "webview2-sdk.sh: no dotnet on PATH: Microsoft's WebView2 SDK cannot be fetched" >&2
  exit 3
fi
key=$(sha256sum "$0" | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pictavo/webview2-sdk
out=$cache/$key
if [ -f "$out/.complete" ]; then echo "$out"; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
versions=()
for p in "${packages[@]}"; do versions+=("[${p%% *}]"); done
# One item with every version: two items of one package id restore only one of them.
cat > "$work/webview2-sdk.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net$(dotnet --version | cut -d. -f1-2)</TargetFramework>
    <RestorePackagesPath>$work/packages</RestorePackagesPath>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Microsoft.Web.WebView2" Version="$(IFS=';'; echo "${versions[*]}")" />
  </ItemGroup>
</Project>
PROJECT
DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1 dotnet restore "$work/webview2-sdk.csproj" >&2

stage=$work/sdk
mkdir -p "$stage"
for p in "${packages[@]}"; do
  version=${p%% *} expected=${p#* }
  package=$work/packages/microsoft.web.webview2/$version
  recorded=$(cat "$package/microsoft.web.webview2.$version.nupkg.sha512")
  hashed=$(openssl dgst -sha512 -binary "$package/microsoft.web.webview2.$version.nupkg" | base64 -w0)
  if [ "$recorded" != "$expected" ] || [ "$hashed" != "$expected" ]; then
    echo "webview2-sdk.sh: Microsoft.Web.WebView2 $version has SHA-512 $hashed (restore recorded $recorded), not $expected" >&2
    exit 1
  fi
  mkdir -p "$stage/$version/x64"
  cp -r "$package/build/native/include" "$stage/$version/include"
  cp "$package/build/native/x64/WebView2Loader.dll" "$stage/$version/x64/"
  cp "$package/LICENSE.txt" "$stage/$version/"
  echo "$version" >> "$stage/versions"
done

mkdir -p "$cache"
rm -rf "$out.partial"
cp -a "$stage" "$out.partial"
touch "$out.partial/.complete"
mv -T "$out.partial" "$out" 2>/dev/null || rm -rf "$out.partial"  # another run won
echo "$out"
