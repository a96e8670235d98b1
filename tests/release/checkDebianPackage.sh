#!/bin/sh
# Checks the Debian package of a release: its fields and files, lintian's
# verdict, and the programs as installed from it into a scratch root.
# usage: checkDebianPackage.sh tachglow_<version>_amd64.deb VERSION
set -u
deb=$1
version=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -f "$deb" ] || { echo "FAIL: no $deb (run make dist)"; exit 1; }

for field in Package:tachglow Version:$version Architecture:amd64; do
    name=${field%%:*} expected=${field#*:}
    seen=$(dpkg-deb --field "$deb" "$name")
    [ "$seen" = "$expected" ] || fail "$name is '$seen', expected '$expected'"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends" | grep -q 'libc6' || fail "Depends does not name libc6: '$depends'"

# The files, and nothing else (folders left out).
contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(sort <<'LIST'
./usr/bin/outgauge-sender
./usr/bin/tachglow
./usr/lib/systemd/user/tachglow.service
./usr/lib/udev/rules.d/70-tachglow-rev-lights.rules
./usr/share/doc/tachglow/CHANGELOG.md
./usr/share/doc/tachglow/README.md
./usr/share/doc/tachglow/changelog.gz
./usr/share/doc/tachglow/copyright
./usr/share/lintian/overrides/tachglow
./usr/share/tachglow/tachglow-bridge-x64.exe
./usr/share/tachglow/tachglow-bridge.exe
LIST
)
[ "$contents" = "$expected" ] || fail "files in the package:
$contents
expected:
$expected"
dpkg-deb --contents "$deb" | awk '{ print $2 }' | grep -qv '^root/root$' && fail "a file in the package is not owned by root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$scratch" ./postinst 2>/dev/null || fail "no postinst"
grep -q '^ *udevadm control --reload-rules' "$scratch/postinst" || fail "postinst does not reload udev's rules"
grep -q '^ *groupadd --system tachglow' "$scratch/postinst" || fail "postinst does not make the group the udev rule names"
# "add" replayed for the wheels the rule covers, with their input and LED devices, not for every keyboard and LED.
grep -q 'udevadm trigger --action=add --parent-match=' "$scratch/postinst" || fail "postinst does not trigger the wheels"
grep -q 'subsystem-match' "$scratch/postinst" && fail "postinst triggers whole subsystems"
dpkg-deb --field "$deb" Description | grep -q 'group tachglow' || fail "the description does not name the group tachglow"
# What the README's trials use, named where they are.
for named in /usr/bin/outgauge-sender /usr/share/tachglow/; do
    dpkg-deb --field "$deb" Description | grep -qF "$named" || fail "the description does not say where $named is"
done
# Every wheel whose evdev node the rule tags, by its USB id.
project=$(cd "$(dirname "$0")/../.." && pwd)
for product in $(sed -n 's/.*ATTRS{idProduct}=="\([^"]*\)".*/\1/p' "$project/linux/udev/70-tachglow-rev-lights.rules" | tr '|' ' '); do
    id=046D:$(echo "$product" | tr a-f A-F)
    dpkg-deb --field "$deb" Description | grep -q "$id" || fail "the description does not name $id, which the udev rule covers"
done

lintian --fail-on error,warning --info "$deb" >"$scratch/lintian.out" 2>&1 ||
    fail "lintian: $(grep -v 'running with root privileges' "$scratch/lintian.out")"

root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
unit=$root/usr/lib/systemd/user/tachglow.service
grep -qx 'ExecStart=/usr/bin/tachglow --options-file %E/tachglow/options' "$unit" ||
    fail "the unit does not start /usr/bin/tachglow with the user's options file"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart on failure"
cmp -s "$project/linux/udev/70-tachglow-rev-lights.rules" "$root/usr/lib/udev/rules.d/70-tachglow-rev-lights.rules" ||
    fail "the installed udev rule is not the project's linux/udev/70-tachglow-rev-lights.rules"

"$root/usr/bin/outgauge-sender" --help >"$scratch/sender.out" 2>&1 || fail "installed outgauge-sender --help failed"
grep -q '^Usage: outgauge-sender' "$scratch/sender.out" || fail "installed outgauge-sender --help printed: $(head -n 3 "$scratch/sender.out")"

seen=$(timeout 10 "$root/usr/bin/tachglow" --version 2>"$scratch/tachglow.err")
rc=$?
[ "$rc" -eq 0 ] || fail "installed tachglow --version ended with $rc: $(head -n 3 "$scratch/tachglow.err")"
[ "$seen" = "Tachglow $version" ] || fail "installed tachglow --version printed '$seen', expected 'Tachglow $version'"

# The bridge: the Windows builds, for Wine, not marked executable.
for exe in tachglow-bridge.exe tachglow-bridge-x64.exe; do
    f=$root/usr/share/tachglow/$exe
    head -c 2 "$f" | grep -q '^MZ' || fail "$exe in the package is not a Windows executable"
    [ "$(stat -c %a "$f")" = 644 ] || fail "$exe has mode $(stat -c %a "$f"), expected 644"
done
file "$root/usr/share/tachglow/tachglow-bridge.exe" | grep -q 'PE32 executable' ||
    fail "tachglow-bridge.exe is not the 32-bit build: $(file -b "$root/usr/share/tachglow/tachglow-bridge.exe")"
file "$root/usr/share/tachglow/tachglow-bridge-x64.exe" | grep -q 'PE32+ executable' ||
    fail "tachglow-bridge-x64.exe is not the 64-bit build: $(file -b "$root/usr/share/tachglow/tachglow-bridge-x64.exe")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$deb: fields, files, postinst, lintian and the installed programs as expected"
