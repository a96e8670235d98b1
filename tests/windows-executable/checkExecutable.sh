#!/bin/sh
# Checks a built tachglow.exe from outside: PE format, GUI subsystem, the
# DLLs it imports (system DLLs only: it is statically linked), its manifest
# and the version its version resource gives.
# Usage: checkExecutable.sh OBJDUMP EXE PE32|PE32+ VERSION
set -u
objdump=$1
exe=$2
expected_magic=$3
version=$4
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

headers=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }

magic=$(echo "$headers" | sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))/\1/p')
[ "$magic" = "$expected_magic" ] || fail "format is '$magic', expected '$expected_magic'"

echo "$headers" | grep -q '^Subsystem[[:space:]]*00000002[[:space:]]*(Windows GUI)' ||
    fail "subsystem is not Windows GUI"

allowed="kernel32.dll user32.dll gdi32.dll dinput8.dll ws2_32.dll msvcrt.dll"
imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no imported DLLs found"
for dll in $imports; do
    case " $allowed " in
        *" $dll "*) ;;
        *) fail "imports $dll, which is not a system DLL" ;;
    esac
done
for dll in dinput8.dll ws2_32.dll user32.dll; do
    echo "$imports" | grep -qx "$dll" || fail "does not import $dll"
done

grep -aq 'requestedExecutionLevel level="asInvoker"' "$exe" || fail "manifest does not ask for asInvoker"
if grep -aq 'Common-Controls' "$exe"; then
    fail "manifest names the visual-styles library"
fi
grep -aq 'P.r.o.d.u.c.t.N.a.m.e' "$exe" || fail "no version resource"
# The resource's strings are UTF-16: each name is followed by its value.
for field in FileVersion ProductVersion; do
    value=$(strings -el "$exe" | grep -x -A1 "$field" | sed -n 2p)
    [ "$value" = "$version" ] || fail "$field is '$value', expected '$version'"
done
# The numbers Explorer shows as "File version": VS_FIXEDFILEINFO, after its signature
# FEEF04BD, holds the file's and the product's version as the words minor, major, then
# the fourth number (0) and patch.
signature=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$exe" | head -n1 | cut -d: -f1)
if [ -z "$signature" ]; then
    fail "no fixed version information"
else
    words=$(od -An -tu2 -v -j $((signature + 8)) -N 16 "$exe" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    major=${version%%.*} rest=${version#*.}
    minor=${rest%%.*} patch=${rest#*.}
    [ "$words" = "$minor $major 0 $patch $minor $major 0 $patch" ] ||
        fail "fixed version words are '$words', expected the file and product version $version.0"
fi
grep -aq "assemblyIdentity type=\"win32\" name=\"Tachglow\" version=\"$version.0\"" "$exe" ||
    fail "manifest does not give version $version.0"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$exe: $magic, Windows GUI, imports: $(echo $imports)"
