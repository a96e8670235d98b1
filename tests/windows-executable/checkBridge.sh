#!/bin/sh
# Checks a built tachglow-bridge.exe from outside: PE format, console subsystem, and the
# DLLs it imports (system DLLs only: it is statically linked).
# Usage: checkBridge.sh OBJDUMP EXE PE32|PE32+
set -u
objdump=$1
exe=$2
expected_magic=$3
headers=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
magic=$(echo "$headers" | sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))/\1/p')
[ "$magic" = "$expected_magic" ] || fail "format is '$magic', expected '$expected_magic'"
echo "$headers" | grep -q '^Subsystem[[:space:]]*00000003[[:space:]]*(Windows CUI)' || fail "subsystem is not Windows console"
imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
[ "$imports" = "advapi32.dll kernel32.dll msvcrt.dll " ] || fail "imports '$imports', expected advapi32.dll kernel32.dll msvcrt.dll"
[ "$failures" -eq 0 ] || exit 1
echo "$exe: $magic console program importing $imports"
