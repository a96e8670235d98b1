#!/bin/sh
# The Linux program's own handling of its options, run as a user runs it:
# --help and --version on standard output with exit 0, a bad option on
# standard error with the usage line and exit 2, and nothing else printed.
# Usage: entryOptionsTest.sh path/to/tachglow VERSION
set -u

program=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# run ARGS...: runs the program, keeping its output and exit code in files.
run() {
    checks=$((checks + 1))
    "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
    echo $? >"$work/code"
}
fail() {
    echo "FAIL: $*"
    echo "-- stdout:"; cat "$work/out"
    echo "-- stderr:"; cat "$work/err"
    failures=$((failures + 1))
}
usage="Usage: tachglow [--telemetry NAME|auto] [--port N] [--listen ADDRESS] [--from ADDRESS] [--range FIRST-RED|auto] [--flash] [--off-after SECONDS] [--cycle MS] [--wheel g27|g29|g923|VID:PID] [--red-lines FILE|none] [--help] [--version]"

run --version
[ "$(cat "$work/code")" = 0 ] && [ "$(cat "$work/out")" = "Tachglow $version" ] && [ ! -s "$work/err" ] \
    || fail "--version"

for help in --help -h "--flash -h"; do
    run $help
    [ "$(cat "$work/code")" = 0 ] && [ "$(head -n1 "$work/out")" = "$usage" ] && grep -q -- '--off-after SECONDS' "$work/out" \
        && [ ! -s "$work/err" ] || fail "$help"
done

for bad in "--bogus|tachglow: Unknown option: --bogus" \
           "--port=70000|tachglow: --port takes a whole number from 1 to 65535, not \"70000\"" \
           "--range=7000-6000|tachglow: --range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"7000-6000\"" \
           "--listen|tachglow: --listen needs a value" \
           "-port|tachglow: Unknown option: -port (options begin with two hyphens, as in --help)" \
           "--from=0.0.0.0|tachglow: --from takes the address of the computer that sends the telemetry, not \"0.0.0.0\"" \
           "--from=255.255.255.255|tachglow: --from takes the address of the computer that sends the telemetry, not \"255.255.255.255\""; do
    argument=${bad%%|*} message=${bad#*|}
    run "$argument"
    [ "$(cat "$work/code")" = 2 ] && [ "$(sed -n 1p "$work/err")" = "$message" ] \
        && [ "$(sed -n 2p "$work/err")" = "$usage" ] && [ "$(wc -l <"$work/err")" = 2 ] && [ ! -s "$work/out" ] \
        || fail "$argument"
done

# Text the locale cannot show (an en dash pasted from a web page, under
# LC_ALL=C) is escaped, never cut off; too many arguments are a bad option too.
checks=$((checks + 1))
LC_ALL=C "$program" --range "6000$(printf '\342\200\223')8500" >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code = 2 ] && [ "$(sed -n 1p "$work/err")" = 'tachglow: --range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not "6000\u20138500"' ] \
    || fail "an en dash under LC_ALL=C (exit $code)"

checks=$((checks + 1))
"$program" $(seq 1 64 | sed 's/.*/--flash/') >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code = 2 ] && [ "$(sed -n 1p "$work/err")" = "tachglow: The command line is too long" ] \
    && [ "$(sed -n 2p "$work/err")" = "$usage" ] || fail "64 arguments (exit $code)"

echo "$((checks - failures)) passed, $failures failed"
[ $failures = 0 ]
