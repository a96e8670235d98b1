#!/bin/sh
# The executable's answers: bad options exit 2 with the message on standard error
# and nothing on standard output, --help exits 0 with the usage, a trace that
# cannot be opened or read exits 1, and a short run exits 0 with its summary line.
# The runs send to 127.0.0.1:9, where no test listens.
# Usage: commandLineTest.sh path/to/outgauge-sender
set -u
sender=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect CODE "TEXT ON STDERR (or empty)" "TEXT ON STDOUT (or empty)" ARGS...
expect() {
    code=$1 err=$2 out=$3
    shift 3
    "$sender" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    problem=""
    [ $rc -eq "$code" ] || problem="exit code $rc instead of $code"
    if [ -n "$err" ]; then
        grep -qF -- "$err" "$work/err" || problem="$problem; standard error lacks '$err'"
    fi
    if [ -n "$out" ]; then
        grep -qF -- "$out" "$work/out" || problem="$problem; standard output lacks '$out'"
    elif [ -s "$work/out" ]; then
        problem="$problem; unexpected standard output"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: outgauge-sender $*: $problem"
        sed 's/^/  stderr: /' "$work/err"
        sed 's/^/  stdout: /' "$work/out"
        failures=$((failures + 1))
    else
        echo "ok: outgauge-sender $* -> $rc"
    fi
}

expect 2 "outgauge-sender: --car expects a car name of 1 to 4 letters or digits, such as XRT, got 'XRTZ1'" "" --car XRTZ1 --count 1
expect 2 "outgauge-sender: --car names the car in OutGauge and ac datagrams; the other formats carry no name" "" --format forza --car XRT --count 1
expect 2 "outgauge-sender: --format expects outgauge, forza, codemasters-f1, extradata, pcars2 or ac, got 'dirt'" "" --format dirt --count 1
expect 2 "outgauge-sender: --race-off needs --format forza, extradata or pcars2" "" --race-off --count 1
expect 2 "outgauge-sender: --forza-size expects the packet size in bytes: 232 311 324 331, got '300'" "" --format forza --forza-size 300 --count 1
expect 2 "(outgauge-sender --help lists the options)" "" --max-rpm 0 --count 1
expect 0 "" "  --format F " --help
expect 0 "" "  --race-off " --car XRT --help
expect 1 "outgauge-sender: $work/none.csv: cannot open the file" "" --format forza --csv "$work/none.csv"
printf '0,1000\n0,3000\n' >"$work/backwards.csv"
expect 1 "outgauge-sender: $work/backwards.csv:2: expected a time later than 0 s on the line before, got 0" "" \
    --csv "$work/backwards.csv" --port 9
expect 0 "" "sent 3 datagrams to 127.0.0.1:9, OutGauge car TG, rpm 3000, shift light in 0" --rpm 3000 --count 3 --port 9
printf 'seconds,rpm\n0,1000\n0.02,3000\n' >"$work/short.csv"
expect 0 "" "sent 3 datagrams to 127.0.0.1:9, OutGauge car TG, rpm 1000 to 3000, shift light in 0" \
    --csv "$work/short.csv" --port 9

[ $failures -eq 0 ] || exit 1
echo "PASS"
