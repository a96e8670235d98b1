#!/bin/sh
# Builds the release files into the dist folder: the Windows zip, the Debian
# package and SHA256SUMS over both. Two runs from the same commit give
# byte-identical files: every time in them is the commit's (SOURCE_DATE_EPOCH)
# and no build folder's path gets into a binary.
# usage: scripts/makeDist.sh [build folder] [dist folder]
set -eu
umask 022
export LC_ALL=C TZ=UTC

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dist}
out=${2:-$root/dist}
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
        { echo "make dist: not a git checkout: set SOURCE_DATE_EPOCH to the commit's time" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

cd "$root"
for preset in windows-x86 windows-x64; do
    cmake --preset $preset -B "$build/$preset" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build/$preset" --target tachglow outgauge-sender tachglow-bridge
done
bridge86=$build/windows-x86/tools/shared-memory-bridge/tachglow-bridge.exe
bridge64=$build/windows-x64/tools/shared-memory-bridge/tachglow-bridge.exe
# The Linux package carries both Windows builds of the bridge, for the games' prefixes.
cmake --preset linux -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DTACHGLOW_BRIDGE_X86="$bridge86" -DTACHGLOW_BRIDGE_X64="$bridge64" >/dev/null
cmake --build "$build/linux" --target tachglow outgauge-sender tachglow_debian_changelog

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/linux/CMakeCache.txt")
[ -n "$version" ] || { echo "make dist: no project version in $build/linux/CMakeCache.txt" >&2; exit 1; }
zip=tachglow-$version-windows.zip
deb=tachglow_${version}_amd64.deb

# The zip: the files at its top, in name order, each with the commit's time.
stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage"
install -m 755 "$build/windows-x86/tachglow.exe" "$stage/tachglow.exe"
install -m 755 "$build/windows-x64/tachglow.exe" "$stage/tachglow-x64.exe"
install -m 755 "$build/windows-x86/tools/outgauge-sender/outgauge-sender.exe" "$stage/outgauge-sender.exe"
install -m 755 "$build/windows-x64/tools/outgauge-sender/outgauge-sender.exe" "$stage/outgauge-sender-x64.exe"
install -m 755 "$bridge86" "$stage/tachglow-bridge.exe"
install -m 755 "$bridge64" "$stage/tachglow-bridge-x64.exe"
"$root/scripts/windowsReadme.sh" README.md "$version" >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
chmod 644 "$stage/README.txt" "$stage/LICENSE.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
rm -f "$out/$zip"
(cd "$stage" && ls | sort | zip -X -D -q -9 "$out/$zip" -@)

# The Debian package, from the install rules.
(cd "$build/linux" && rm -f ./*.deb && cpack -G DEB >cpack.log) ||
    { cat "$build/linux/cpack.log" >&2; exit 1; }
cp "$build/linux/$deb" "$out/$deb"

(cd "$out" && sha256sum "$zip" "$deb" >SHA256SUMS)
echo "make dist: in $out:"
(cd "$out" && ls -l "$zip" "$deb" SHA256SUMS)
