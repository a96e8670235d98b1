#!/bin/bash
# Checks the Windows zip of a release as a user gets it: its files and texts,
# then unpacked into a fresh folder, tachglow-x64.exe started from there under
# Wine with the test wheel beside it, and outgauge-sender-x64.exe and tachglow-bridge-x64.exe --help.
# usage: checkWindowsZip.sh tachglow-<version>-windows.zip VERSION <windows-x64 build folder>
set -u
zip=$1
version=$2
x64build=$(cd "$3" && pwd)
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -f "$zip" ] || { echo "FAIL: no $zip (run make dist)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

names=$(unzip -Z1 "$zip" | tr '\n' ' ')
expected="LICENSE.txt README.txt outgauge-sender-x64.exe outgauge-sender.exe tachglow-bridge-x64.exe tachglow-bridge.exe tachglow-x64.exe tachglow.exe "
[ "$names" = "$expected" ] || fail "the zip holds '$names', expected '$expected' in this order"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked" || fail "unzip failed"

for text in README.txt LICENSE.txt; do
    lines=$(wc -l <"$unpacked/$text")
    crlf=$(grep -c $'\r$' "$unpacked/$text")
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end with CRLF"
done
grep -q '^MIT License' "$unpacked/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
readme=$(tr -d '\r' <"$unpacked/README.txt")
[ "$(echo "$readme" | head -n1)" = "Tachglow $version" ] || fail "README.txt does not start with 'Tachglow $version'"
for heading in "Getting Tachglow on Windows" "Setting it up on Windows" "Troubleshooting"; do
    echo "$readme" | grep -qx "$heading" || fail "README.txt has no heading '$heading'"
done
echo "$readme" | grep -q 'OutGauge Port 30000' || fail "README.txt lacks the simulator's OutGauge set-up"
echo "$readme" | grep -q 'Poll error: Input lost' || fail "README.txt lacks the troubleshooting table"
# Markdown's marks and HTML's comments and tags; a game's own XML line (DiRT's
# <udp ... />) and a <name> to fill in are text the user needs.
marks='`|\*\*|<!--|</?(p|br|a|b|i|em|strong|code|table|tr|td)[ >]'
echo "$readme" | grep -Eq "$marks" && fail "README.txt still has Markdown or HTML in it: $(echo "$readme" | grep -E "$marks" | head -n 2)"

# tachglow-x64.exe where the user unpacked it: the Wine cases' runner puts the test
# wheel (the stand-in dinput8.dll) beside it and drives it.
standin=$x64build/tests/wine/standin/dinput8.dll
driver=$x64build/tests/wine/tachglow-wine-driver.exe
work=$x64build/tests/wine/work
bash "$root/tests/wine/run-wine-cases.sh" release "$unpacked/tachglow-x64.exe" "$standin" "$driver" "$work" ||
    fail "tachglow-x64.exe from the zip under Wine"

# The sender from the zip, as a console program.
wine64=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n1)
wineserver=$(dpkg -L wine64 2>/dev/null | grep -E '/wineserver(64)?$' | head -n1)
(
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    cd "$unpacked" || exit 1
    timeout 60 "$wine64" ./outgauge-sender-x64.exe --help >"$unpacked/sender.out" 2>"$unpacked/sender.err"
    echo $? >"$unpacked/sender.rc"
    timeout 20 "$wineserver" -k >/dev/null 2>&1
)
[ "$(cat "$unpacked/sender.rc")" = 0 ] || fail "outgauge-sender-x64.exe --help ended with $(cat "$unpacked/sender.rc"): $(head -n 3 "$unpacked/sender.err")"
tr -d '\r' <"$unpacked/sender.out" | grep -q '^Usage: outgauge-sender' ||
    fail "outgauge-sender-x64.exe --help printed: $(head -n 3 "$unpacked/sender.out")"

# The bridge from the zip, as a console program.
(
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    cd "$unpacked" || exit 1
    timeout 60 "$wine64" ./tachglow-bridge-x64.exe --help >"$unpacked/bridge.out" 2>"$unpacked/bridge.err"
    echo $? >"$unpacked/bridge.rc"
    timeout 20 "$wineserver" -k >/dev/null 2>&1
)
[ "$(cat "$unpacked/bridge.rc")" = 0 ] || fail "tachglow-bridge-x64.exe --help ended with $(cat "$unpacked/bridge.rc"): $(head -n 3 "$unpacked/bridge.err")"
tr -d '\r' <"$unpacked/bridge.out" | grep -q '^Usage: tachglow-bridge' ||
    fail "tachglow-bridge-x64.exe --help printed: $(head -n 3 "$unpacked/bridge.out")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$zip: files, README.txt, LICENSE.txt, tachglow-x64.exe under Wine, outgauge-sender-x64.exe and tachglow-bridge-x64.exe --help as expected"
