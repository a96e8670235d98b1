#!/bin/sh
# The demo end to end, for a few seconds with its output in files: the
# program ends with 0 through its own close, telemetry went in (the speeds
# sent to the wheel changed), the status line came through with the lights,
# and a second demo started meanwhile says the port is taken and fails.
# Usage: demoSmokeTest.sh path/to/tachglow-demo
set -u

demo=$1
work=$(mktemp -d)
first=""
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*; do
        echo "== $(basename "$f")"
        cat "$f"
    done
    exit 1
}

# A bad option is named whole, in the program's words: an en dash under
# LC_ALL=C is escaped, never cut off.
LC_ALL=C "$demo" --range "6000$(printf '\342\200\223')8500" >"$work/bad.out" 2>"$work/bad.err" </dev/null
[ "$(sed -n 1p "$work/bad.err")" = 'tachglow-demo: --range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not "6000\u20138500"' ] \
    || fail "an en dash under LC_ALL=C"

# Another program may hold the port for a while; wait for it instead of failing.
if command -v ss >/dev/null 2>&1; then
    waited=0
    while ss -Huan 'sport = :30000' | grep -q .; do
        [ $waited -ge 120 ] && fail "port 30000 stayed taken for two minutes"
        sleep 1
        waited=$((waited + 1))
    done
fi

"$demo" --seconds 3 >"$work/first.out" 2>"$work/first.err" &
first=$!

# Once the first demo shows a status line, its receiver holds the port.
tries=0
until grep -q 'RPM: ' "$work/first.out"; do
    [ $tries -ge 100 ] && fail "the first demo showed no status line within 10 s"
    sleep 0.1
    tries=$((tries + 1))
done

"$demo" --seconds 1 >"$work/second.out" 2>"$work/second.err"
second_rc=$?
[ $second_rc -eq 1 ] || fail "the second demo, with the port taken, ended with $second_rc instead of 1"
grep -q 'port 127.0.0.1:30000 is taken by another program' "$work/second.err" ||
    fail "the second demo did not say the port is taken"
grep -q '^demo: 0 datagrams sent' "$work/second.out" || fail "the second demo sent telemetry anyway"

wait "$first"
first_rc=$?
first=""
[ $first_rc -eq 0 ] || fail "the demo ended with $first_rc"
[ -s "$work/first.err" ] && fail "the demo wrote to standard error"
if grep -q "$(printf '\033')" "$work/first.out" || grep -q "$(printf '\r')" "$work/first.out"; then
    fail "control characters in output that is not a terminal"
fi

summary=$(grep '^demo: ' "$work/first.out")
[ "$(printf '%s\n' "$summary" | wc -l)" -eq 1 ] || fail "not exactly one summary line"
echo "$summary"
pattern='^demo: \([0-9]*\) datagrams sent, \([0-9]*\) cycles run, speeds to the wheel \([0-9.]*\) to \([0-9.]*\) rpm, exit code 0$'
printf "%s\n" "$summary" | grep -q "$pattern" || fail "the summary is not as expected (or the speed sent never changed)"
sent=$(printf '%s\n' "$summary" | sed "s/$pattern/\1/")
cycles=$(printf '%s\n' "$summary" | sed "s/$pattern/\2/")
lowest=$(printf '%s\n' "$summary" | sed "s/$pattern/\3/")
highest=$(printf '%s\n' "$summary" | sed "s/$pattern/\4/")
[ "$sent" -gt 0 ] || fail "no datagrams sent"
[ "$cycles" -gt 1 ] || fail "fewer than two cycles"
[ "$lowest" != "$highest" ] || fail "the speed sent to the wheel never changed"

# Every line before the summary is the lights and the status line of the
# simulated wheel, acquired; at least two distinct speeds came through.
status='^\[[#-]\{5\}\] Poll error: OK Acq error: OK Send RPM error: OK X-axis: 32767 Acqs: 11 RPM: [0-9.]*$'
lines=$(grep -vc '^demo: ' "$work/first.out")
matching=$(grep -c "$status" "$work/first.out")
[ "$lines" -eq "$matching" ] || fail "$((lines - matching)) of $lines lines are not a status line with lights"
speeds=$(grep "$status" "$work/first.out" | sed 's/.*RPM: //' | sort -u | wc -l)
[ "$speeds" -ge 2 ] || fail "the status line showed only one speed"
grep -q '^\[#####\] ' "$work/first.out" || grep -q '^\[-----\] ' "$work/first.out" ||
    fail "the lights never went all on or all off"
echo "PASS: $lines status lines, $speeds speeds"

# The same drive with the range learned from the car and the flash at the red
# line: the lights blink (all off is sent as 0 rpm), and the range moves from
# the plain one to the car's once the drive has held its limiter.
"$demo" --seconds 9 --range auto --flash >"$work/auto.out" 2>"$work/auto.err" || fail "the --range auto --flash demo failed"
[ -s "$work/auto.err" ] && fail "the --range auto --flash demo wrote to standard error"
ranged='^\[[#-]\{5\}\] Poll error: OK Acq error: OK Send RPM error: OK X-axis: 32767 Acqs: 11 RPM: [0-9.]* Range: [0-9]*-[0-9]*\( ([A-Za-z0-9]*\(, learned\)\{0,1\})\)\{0,1\}$'
lines=$(grep -vc '^demo: ' "$work/auto.out")
matching=$(grep -c "$ranged" "$work/auto.out")
[ "$lines" -eq "$matching" ] || fail "$((lines - matching)) of $lines lines of the --range auto run are not a status line with its range"
grep -q '^\[-----\] .* RPM: 0 Range: ' "$work/auto.out" || fail "the lights never blinked off at the red line"
grep -q ' Range: 4000-7500' "$work/auto.out" || fail "the plain range did not hold before the car was learned"
learned=$(sed -n 's/.* Range: \([0-9]*-[0-9]*\).*/\1/p' "$work/auto.out" | grep -v '^4000-7500$' | sort -u)
[ -n "$learned" ] || fail "the range never followed the car"
echo "PASS: --range auto --flash: $lines status lines, learned range $(echo $learned)"
