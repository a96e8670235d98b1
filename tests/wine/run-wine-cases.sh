#!/bin/bash
# Runs one group of the Wine cases of tachglow.exe: starts an Xvfb display and a Wine
# session of our own (the prefix under the build folder is made once and reused), runs the
# test driver in it, and always stops what it started.
#
# usage: run-wine-cases.sh [--arch win64|win32] prepare|startup|window|cycle|outgauge|options|screenshot|release|sharedmemory \
#            <tachglow.exe> <stand-in dinput8.dll> <driver.exe> <work folder>
#        run-wine-cases.sh [--arch win64|win32] conformance - - <tachglow-conformance.exe> <work folder>
#        run-wine-cases.sh [--arch win64|win32] testgame <tachglow.exe> <stand-in dinput8.dll> <driver.exe> <work folder> <tachglow-test-game.exe>
#        run-wine-cases.sh [--arch win64|win32] bridge <tachglow-bridge.exe> <tachglow-test-game.exe> <tachglow-test-on-tree> <work folder>
# --arch win64 (the default) runs 64-bit builds under the host's wine64; win32 runs 32-bit builds
# under Debian's 32-bit Wine in a 32-bit prefix, inside the folder of its own that
# scripts/setup-wine32.sh makes (scripts/run-in-wine32-root.sh enters it for each Wine command;
# where the kernel cannot run i386 programs, the loader runs through qemu-i386). Xvfb and the
# screenshot run on the host.
#
# Every Wine command writes to files, never to our own output: wineserver keeps the
# standard output and error it inherits open, and CTest would wait on that pipe for ever.
set -u

arch=win64
if [ "${1:-}" = --arch ]; then
    arch=$2
    shift 2
fi
group=$1 exe=$2 standin=$3 driver=$4 work=$5 testGame=${6:-}
mkdir -p "$work"
prefix=$work/prefix
logs=$work/logs
mkdir -p "$logs"

fail() { echo "wine cases: $*" >&2; exit 1; }

# Each architecture's own loader, never Debian's plain `wine` front, which picks one by
# itself. Both use wine64's server: it is native code, and it serves 32-bit clients too.
# wine and wineserver below are the commands that run them.
case $arch in
win64)
    preset=windows-x64
    loader=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n1)
    server=$(dpkg -L wine64 2>/dev/null | grep -E '/wineserver(64)?$' | head -n1)
    [ -f "$loader" ] && [ -x "$loader" ] && [ -x "$server" ] || fail "wine64 is not installed (run ./scripts/bootstrap.sh)"
    wine=("$loader")
    wineserver=("$server")
    ;;
win32)
    preset=windows-x86
    # The folder's own wine64 and wine32:i386, entered with the folders that the cases use.
    enter=$(cd "$(dirname "$0")/../../scripts" && pwd)/run-in-wine32-root.sh
    wine32Root=$(. "$(dirname "$enter")/wine32-root.sh" && echo "$wine32_root")
    # Found from the user's home, which is not the one the Wine commands below get.
    export TACHGLOW_WINE32_ROOT=$wine32Root
    [ -f "$wine32Root/.tachglow-wine32" ] || fail "no 32-bit Wine at $wine32Root (run ./scripts/setup-wine32.sh as root)"
    [ "$(id -u)" -eq 0 ] || fail "the 32-bit Wine is entered with chroot: run the wine32.* cases as root"
    loader=$(grep -E '/wine/wine$' "$wine32Root/var/lib/dpkg/info/wine32.list" | head -n1)
    server=$(grep -E '/wineserver64$' "$wine32Root/var/lib/dpkg/info/wine64.list" | head -n1)
    [ -n "$loader" ] && [ -n "$server" ] || fail "$wine32Root lacks wine32:i386 or wine64 (run ./scripts/setup-wine32.sh)"
    binds=("$work")
    for f in "$exe" "$standin" "$driver"; do
        [ "$f" = - ] || binds+=("$(cd "$(dirname "$f")" && pwd)")
    done
    wine=("$enter" "${binds[@]}" -- "$loader")
    wineserver=("$enter" "${binds[@]}" -- "$server")
    ;;
*) fail "unknown architecture $arch (win64 or win32)" ;;
esac
command -v Xvfb >/dev/null || fail "Xvfb is not installed (run ./scripts/bootstrap.sh)"

export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=$arch WINESERVER=$server
export HOME=${HOME:-$work}
# Inside the folder the host's home does not exist; the work folder is bound there.
[ "$arch" = win32 ] && export HOME=$work
unset WINEDLLOVERRIDES

xvfbPid=
driverPid=
cleanup() {
    if [ -n "$driverPid" ] && kill -0 "$driverPid" 2>/dev/null; then
        kill "$driverPid" 2>/dev/null
    fi
    # Ends every Wine process of this prefix (the driver and the programs it started), and no other.
    [ -d "$prefix" ] && timeout 20 "${wineserver[@]}" -k >>"$logs/wineserver.log" 2>&1
    if [ -n "$xvfbPid" ]; then
        kill "$xvfbPid" 2>/dev/null
        wait "$xvfbPid" 2>/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

startDisplay() {
    rm -f "$work/xvfb.display"
    # Xvfb picks a free display number itself and writes it to fd 3. -noreset: without it
    # the server resets each time its last client leaves, which the short queries pay for.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/xvfb.display" >"$logs/xvfb.log" 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do
        [ -s "$work/xvfb.display" ] && break
        kill -0 "$xvfbPid" 2>/dev/null || fail "Xvfb did not start: $(tail -n 5 "$logs/xvfb.log")"
        sleep 0.1
    done
    [ -s "$work/xvfb.display" ] || fail "Xvfb gave no display number within 10 s"
    export DISPLAY=:$(head -n1 "$work/xvfb.display")
}

# The prefix: made once per build folder, since a new one takes about 15 s and 700 MB.
# Wine draws the window frames itself (Managed=N): there is no window manager on Xvfb, and
# the outer sizes and the screenshot need the frames.
preparePrefix() {
    exec 9>"$work/prefix.lock"
    flock -w 240 9 || fail "another run holds $work/prefix.lock"
    stamp=$prefix/.tachglow-ready-2
    if [ ! -f "$stamp" ]; then
        rm -rf "$prefix"
        echo "wine cases: making the Wine prefix $prefix"
        # No installer prompts for .NET and HTML engines while the prefix is made.
        WINEDLLOVERRIDES="mscoree,mshtml=" timeout 240 "${wine[@]}" wineboot -i >"$logs/wineboot.log" 2>&1 \
            || fail "wineboot failed: $(tail -n 5 "$logs/wineboot.log")"
        timeout 60 "${wine[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$logs/reg.log" 2>&1 \
            || fail "setting the X11 driver option failed: $(tail -n 5 "$logs/reg.log")"
        timeout 60 "${wineserver[@]}" -w >>"$logs/wineserver.log" 2>&1
        # Debian's Wine does not find its own fonts (Tahoma, Marlett for the caption
        # buttons) where fonts-wine puts them; it does find them in the prefix.
        for font in $(dpkg -L fonts-wine 2>/dev/null | grep -E '\.ttf$'); do
            cp "$font" "$prefix/drive_c/windows/Fonts/"
        done
        touch "$stamp"
    fi
    flock -u 9
}

startDisplay
preparePrefix
[ "$group" = prepare ] && { echo "wine cases: prefix ready"; exit 0; }
# The bridge's cases are checked from Linux: a script, not the driver.
if [ "$group" = bridge ]; then
    timeout -k 10 240 bash "$(dirname "$0")/bridgeCases.sh" "$wine" "$exe" "$standin" "$driver" "$work"
    exit $?
fi

# The conformance suite is a program of its own, run with no arguments: no tachglow.exe, no stand-in DLL.
driverArgs=("$group" "$exe" "$standin" "$work")
[ -n "$testGame" ] && driverArgs+=("$testGame")
if [ "$group" = conformance ]; then
    driverArgs=()
    [ -f "$driver" ] || fail "no $driver: build the $preset preset first"
else
    [ -f "$exe" ] || fail "no $exe: build the $preset preset first"
    [ -f "$standin" ] && [ -f "$driver" ] || fail "the stand-in DLL or the driver is missing: build the $preset preset"
fi

out=$work/driver-$group.out
rm -f "$out" "$work/screenshot-ready" "$work/screenshot-done"
# The stand-in is found beside each case's copy of the program; Wine's own DirectInput
# is used where a case leaves it out.
WINEDLLOVERRIDES=dinput8=n,b timeout -k 10 200 "${wine[@]}" "$driver" "${driverArgs[@]}" >"$out" 2>"$logs/driver-$group.err" &
driverPid=$!

if [ "$group" = screenshot ]; then
    shot=$work/tachglow-window.png
    rm -f "$shot"
    for _ in $(seq 1200); do
        [ -f "$work/screenshot-ready" ] && break
        kill -0 "$driverPid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -f "$work/screenshot-ready" ]; then
        geometry=$(head -n1 "$work/screenshot-ready")
        timeout 30 import -window root -crop "$geometry" +repage "$shot" >"$logs/import.log" 2>&1 \
            || echo "wine cases: import failed: $(tail -n 3 "$logs/import.log")" >&2
        touch "$work/screenshot-done"
    fi
fi

wait "$driverPid"
rc=$?
driverPid=
cat "$out"
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "wine cases: the driver did not finish within 200 s" >&2
fi
if [ "$group" = screenshot ]; then
    [ -s "$shot" ] && echo "wine cases: screenshot saved as $shot" || { echo "wine cases: no screenshot was taken" >&2; rc=1; }
fi
exit "$rc"
