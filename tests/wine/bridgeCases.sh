#!/bin/bash
# The bridge under Wine: for each game, the test game publishes its mappings and writes
# frames, tachglow-bridge.exe (in the same prefix) copies them into a folder of the test's,
# and the copies are read from Linux at the game's own offsets: the engine speed the game
# wrote, its counters in a state a reader accepts, files of the user's alone. When the game
# ends, the bridge (run with --exit-with-game) removes its copies and ends too.
# Run by run-wine-cases.sh (group bridge) inside its Wine session:
# usage: bridgeCases.sh <wine loader> <tachglow-bridge.exe> <tachglow-test-game.exe> <work folder>
set -u
wine=$1 bridge=$2 testGame=$3 work=$4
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
    local game=$1 shm=$2
    case $game in
    ams2) [ $(( $(field "$shm/\$pcars2\$" 7320 u4) % 2 )) = 0 ] || echo "the sequence number is odd" ;;
    rfactor2)
        for f in "$shm/\$rFactor2SMMP_Telemetry\$" "$shm/\$rFactor2SMMP_Scoring\$"; do
            [ "$(field "$f" 0 u4)" = "$(field "$f" 4 u4)" ] || echo "$(basename "$f"): begin and end versions differ"
        done ;;
    lmu) [ "$(field "$shm/LMU_SharedMemoryLockData" 0 u8)" = 0 ] || echo "the copy's lock is held" ;;
    esac
}

for game in iracing assetto ams2 raceroom lmu rfactor2; do
    dir=$cases/$game
    shm=$dir/dev/shm
    mkdir -p "$shm"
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
    problem=$(countersAtRest "$game" "$shm")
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
    echo "bridge case $game: done"
done

[ "$failures" = 0 ] || { echo "bridge cases: $failures failures (files under $cases)"; exit 1; }
echo "bridge cases: all passed"
