#!/bin/sh
# Checks that a built executable is the small release one: no symbols or debug
# sections left in it, and no larger than the download's bound.
# Usage: checkReleaseSize.sh OBJDUMP EXE MAX-BYTES
set -u
objdump=$1
exe=$2
max=$3
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

size=$(wc -c <"$exe") || { echo "FAIL: cannot read $exe"; exit 1; }
[ "$size" -le "$max" ] || fail "$exe is $size bytes, more than $max"

sections=$("$objdump" -h "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }
debug=$(echo "$sections" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
[ -z "$debug" ] || fail "debug sections left in: $debug"
"$objdump" -t "$exe" | grep -q '^\[' && fail "symbol table left in"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$exe: $size bytes (at most $max), stripped"
