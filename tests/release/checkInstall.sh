#!/bin/sh
# Runs `make install` with a PREFIX and a DESTDIR of its own and checks what
# arrived where, and that the unit starts the program from PREFIX.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/tachglow-check
make -C "$root" --no-print-directory install PREFIX=$prefix DESTDIR="$stage" >"$stage.log" 2>&1 ||
    { tail -n 20 "$stage.log"; rm -f "$stage.log"; echo "FAIL: make install"; exit 1; }
rm -f "$stage.log"

files=$(cd "$stage" && find . -type f | sort)
expected=$(sort <<LIST
./etc/udev/rules.d/70-tachglow-rev-lights.rules
.$prefix/bin/outgauge-sender
.$prefix/bin/tachglow
.$prefix/lib/systemd/user/tachglow.service
.$prefix/share/doc/tachglow/CHANGELOG.md
.$prefix/share/doc/tachglow/README.md
.$prefix/share/doc/tachglow/changelog.gz
.$prefix/share/doc/tachglow/copyright
LIST
)
[ "$files" = "$expected" ] || fail "installed:
$files
expected:
$expected"
grep -qx "ExecStart=$prefix/bin/tachglow --options-file %E/tachglow/options" "$stage$prefix/lib/systemd/user/tachglow.service" ||
    fail "the unit does not start $prefix/bin/tachglow"
cmp -s "$root/linux/udev/70-tachglow-rev-lights.rules" "$stage/etc/udev/rules.d/70-tachglow-rev-lights.rules" ||
    fail "the installed udev rule is not the project's"
"$stage$prefix/bin/outgauge-sender" --help >/dev/null 2>&1 || fail "the installed outgauge-sender --help failed"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "make install PREFIX=$prefix DESTDIR=...: the files in their places"
