#!/bin/bash
# The bridge under Wine: for each game, the test game publishes its mappings and writes
# frames, tachglow-bridge.exe (in the same prefix) copies them into the /dev/shm of a fake
# machine's tree, and the copies are read from Linux at the game's own offsets (the engine
# speed the game wrote, its counters in a state a reader accepts, files of the user's alone),
# and by the Linux program on that tree, which lights the tree's wheel from them. When the
# game ends, the bridge (run with --exit-with-game) removes its copies and ends too.
# Run by run-wine-cases.sh (group bridge) inside its Wine session:
# usage: bridgeCases.sh <wine loader> <tachglow-bridge.exe> <tachglow-test-game.exe> <tachglow-test-on-tree> <work folder>
set -u
wine=$1 bridge=$2 testGame=$3 linuxProgram=$4 work=$5
[ -x "$linuxProgram" ] || { echo "bridge cases: no $linuxProgram: build the linux preset first"; exit 1; }
cases=$work/bridge-cases
rm -rf "$cases"
mkdir -p "$cases"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A field of a little-endian file, as od prints it (u4, d4, f4, f8).
field() { od -An -v -j "$2" -N "$(( ${3: -1} ))" -t "$3" "$1" 2>/dev/null | tr -d ' '; }

# Each game: its copies' file names, then the file and the field holding the engine speed
# (RaceRoom's in radians per second: 7000 rpm is 733.0383).
# iRacing's row moves: its newest row's offset is found from the header.
iracingRpm() {
    local f=$1 newest=0 best=-1 i tick
    for i in 0 1 2; do
        tick=$(field "$f" $((48 + 16 * i)) d4)
        [ -n "$tick" ] && [ "$tick" -gt "$best" ] && { best=$tick; newest=$i; }
    done
    field "$f" "$(field "$f" $((52 + 16 * newest)) d4)" f4
}
rpmOf() {
    local game=$1 shm=$2
    case $game in
    iracing) iracingRpm "$shm/IRSDKMemMapFileName" ;;
    assetto) field "$shm/acpmf_physics" 20 d4 ;;
    ams2) field "$shm/\$pcars2\$" 6852 f4 ;;
    raceroom) field "$shm/\$R3E" 1396 f4 ;;
    lmu) field "$shm/LMU_Data" $((128468 + 1888 * 3 + 356)) f8 ;;
    rfactor2) field "$shm/\$rFactor2SMMP_Telemetry\$" $((16 + 1888 * 2 + 356)) f8 ;;
    esac
}
declare -A files=(
    [iracing]="IRSDKMemMapFileName"
    [assetto]="acpmf_physics acpmf_graphics acpmf_static"
    [ams2]='$pcars2$'
    [raceroom]='$R3E'
    [lmu]="LMU_Data LMU_SharedMemoryLockData"
    [rfactor2]='$rFactor2SMMP_Telemetry$ $rFactor2SMMP_Scoring$'
)
declare -A held=([iracing]=7000 [assetto]=7000 [ams2]=7000 [raceroom]=733.0383 [lmu]=7000 [rfactor2]=7000)

# What a reader of the copy checks: the game's counters at rest.
countersAtRest() {
    local game=$1 shm=$2 begin end
    case $game in
    ams2) [ $(( $(field "$shm/\$pcars2\$" 7320 u4) % 2 )) = 0 ] || echo "the sequence number is odd" ;;
    rfactor2)
        # Both versions in one read: read one by one, a whole write of the bridge (every
        # 10 ms) may fall between them, and the pair looks unequal though neither was torn.
        for f in "$shm/\$rFactor2SMMP_Telemetry\$" "$shm/\$rFactor2SMMP_Scoring\$"; do
            read -r begin end < <(od -An -v -j 0 -N 8 -t u4 "$f" 2>/dev/null)
            [ -n "${begin:-}" ] && [ "$begin" = "${end:-}" ] || echo "$(basename "$f"): begin and end versions differ"
        done ;;
    lmu) [ "$(field "$shm/LMU_SharedMemoryLockData" 0 u8)" = 0 ] || echo "the copy's lock is held" ;;
    esac
}

# A G27 as the kernel shows it under a tree: HID device, input device with an X axis, its
# evdev node (a FIFO that this script holds open), five RPM LEDs.
hid=0003:046D:C29B.0001
makeWheel() {
    local root=$1 dev=$1/sys/bus/hid/devices/$hid light
    mkdir -p "$dev/input/input10/event5" "$dev/input/input10/capabilities" "$root/dev/input"
    echo "HID_NAME=G27 Racing Wheel" >"$dev/uevent"
    echo 1b >"$dev/input/input10/capabilities/ev"
    echo 30003 >"$dev/input/input10/capabilities/abs"
    mkfifo "$root/dev/input/event5"
    for light in 1 2 3 4 5; do
        mkdir -p "$dev/leds/$hid::RPM$light"
        echo 0 >"$dev/leds/$hid::RPM$light/brightness"
        echo 1 >"$dev/leds/$hid::RPM$light/max_brightness"
    done
}
lights() {
    local light out=
    for light in 1 2 3 4 5; do out=$out$(tr -d '\n' <"$1/sys/bus/hid/devices/$hid/leds/$hid::RPM$light/brightness"); done
    echo "$out"
}
# 7000 rpm in the range from the game's figures (--range auto): with a top speed of 8000 the
# red line is 7760 and the first light 5432, 1 + floor(4 * (7000 - 5432) / (7760 - 5432)) = 3
# lights; iRacing's car has its own lights, 6400 to 7200, and RaceRoom's upshift speed of 7200
# is its red line (first light 5040): 4 lights each.
declare -A heldLights=([iracing]=11110 [assetto]=11100 [ams2]=11100 [raceroom]=11110 [lmu]=11100 [rfactor2]=11100)

for game in iracing assetto ams2 raceroom lmu rfactor2; do
    dir=$cases/$game
    shm=$dir/dev/shm
    mkdir -p "$shm"
    makeWheel "$dir"
    exec {axis}<>"$dir/dev/input/event5"
    "$linuxProgram" "$dir" --telemetry "$game" --range auto --red-lines none >"$dir/linux-program.out" 2>&1 &
    linuxPid=$!
    stop=$dir/stop
    "$wine" "$testGame" --game "$game" --seconds 60 --stop-file "Z:$stop" --ramp-seconds 1 >"$dir/game.out" 2>&1 &
    gamePid=$!
    "$wine" "$bridge" --output-folder "Z:$shm" --exit-with-game >"$dir/bridge.out" 2>&1 &
    bridgePid=$!

    # The copies appear, and the engine speed in them reaches the speed the game holds.
    seen=
    for _ in $(seq 150); do
        seen=$(rpmOf "$game" "$shm")
        [ "$seen" = "${held[$game]}" ] && break
        sleep 0.1
    done
    [ "$seen" = "${held[$game]}" ] || fail "$game: the copy's engine speed is '$seen', expected ${held[$game]}"
    # The Linux program reads the copies and lights the wheel with the game's speed.
    seenLights=
    for _ in $(seq 100); do
        seenLights=$(lights "$dir")
        [ "$seenLights" = "${heldLights[$game]}" ] && break
        sleep 0.1
    done
    [ "$seenLights" = "${heldLights[$game]}" ] ||
        fail "$game: the Linux program lights $seenLights, expected ${heldLights[$game]}: $(tail -c 300 "$dir/linux-program.out" | tr '\r' '\n' | tail -n 2)"
    # The bridge writes every 10 ms and this script reads each counter on its own, so a look
    # may fall into a write: the counters must be found at rest within a second.
    for _ in $(seq 20); do
        problem=$(countersAtRest "$game" "$shm")
        [ -z "$problem" ] && break
        sleep 0.05
    done
    [ -z "$problem" ] || fail "$game: $problem"
    for name in ${files[$game]}; do
        f=$shm/$name
        if [ ! -f "$f" ] || [ -L "$f" ]; then
            fail "$game: no regular file $name"
            continue
        fi
        mode=$(stat -c %a "$f") owner=$(stat -c %u "$f")
        [ "$owner" = "$(id -u)" ] || fail "$game: $name is owned by $owner"
        [ $((8#$mode & 8#027)) = 0 ] || fail "$game: $name has mode $mode: others may read or the group may write it"
    done
    grep -q "copying " "$dir/bridge.out" || fail "$game: the bridge did not say what it copies: $(head -n 3 "$dir/bridge.out")"

    # The game ends: the bridge lets go, removes its copies and ends with it.
    touch "$stop"
    ended=
    for _ in $(seq 100); do
        kill -0 "$bridgePid" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    if [ -n "$ended" ]; then
        wait "$bridgePid"
        rc=$?
        [ "$rc" = 0 ] || fail "$game: the bridge ended with $rc"
    else
        fail "$game: the bridge still runs 10 s after the game ended"
        kill "$bridgePid" 2>/dev/null
    fi
    wait "$gamePid" 2>/dev/null
    left=$(ls -A "$shm")
    [ -z "$left" ] || fail "$game: the bridge left $left behind"
    grep -q "has ended" "$dir/bridge.out" || fail "$game: the bridge did not say that the game ended"
    kill -TERM "$linuxPid" 2>/dev/null
    wait "$linuxPid" 2>/dev/null
    exec {axis}>&-
    echo "bridge case $game: done"
done

[ "$failures" = 0 ] || { echo "bridge cases: $failures failures (files under $cases)"; exit 1; }
echo "bridge cases: all passed"
