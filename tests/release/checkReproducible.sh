#!/bin/sh
# Builds the release a second time, from a copy of the sources in another
# folder, and compares it byte for byte with the one in the dist folder.
# usage: checkReproducible.sh <dist folder>
set -u
dist=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

[ -f "$dist/SHA256SUMS" ] || { echo "FAIL: no $dist/SHA256SUMS (run make dist)"; exit 1; }
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) || { echo "FAIL: $root is not a git checkout"; exit 1; }
export SOURCE_DATE_EPOCH

other=$(mktemp -d /tmp/tachglow-second-build.XXXXXX)
# The files git knows, as they are in the work tree now.
mkdir "$other/source"
(cd "$root" && git ls-files -z | xargs -0 tar -c -f -) | tar -x -f - -C "$other/source" ||
    { echo "FAIL: cannot copy the sources"; exit 1; }
"$other/source/scripts/makeDist.sh" "$other/build" "$other/dist" >"$other/build.log" 2>&1 ||
    { tail -n 20 "$other/build.log"; echo "FAIL: the second build failed (see $other)"; exit 1; }

failures=0
for f in $(awk '{ print $2 }' "$dist/SHA256SUMS") SHA256SUMS; do
    if ! cmp -s "$dist/$f" "$other/dist/$f"; then
        echo "FAIL: $f differs between $dist and a second build in $other/dist"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then
    echo "the second build is left in $other for a look"
    exit 1
fi
rm -rf "$other"
echo "a second build in another folder gave the same files:"
cat "$dist/SHA256SUMS"
