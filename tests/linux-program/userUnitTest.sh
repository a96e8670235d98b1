#!/bin/sh
# The systemd user unit's command line, run as systemd runs it, without a
# running systemd: ExecStart's words with %E (the user's configuration
# folder, $XDG_CONFIG_HOME) and %h expanded, standard output dropped. The
# program is the Linux program on a fake tree with no wheel, in place of the
# installed one, so that what it says shows which options it took. Then what
# systemd does with the exit code: Restart=on-failure, less the codes of
# RestartPreventExitStatus.
# Usage: userUnitTest.sh path/to/tachglow.service path/to/tachglow-test-on-tree
set -u

unit=$1
onTree=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree" "$work/config" "$work/home"
failures=0
checks=0
fail() {
    echo "FAIL: $*"
    echo "-- stderr:"; cat "$work/err"
    failures=$((failures + 1))
}

execStart=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(sed -n 's/^Restart=//p' "$unit")" = on-failure ] || fail "the unit does not restart on failure"
prevented=" $(sed -n 's/^RestartPreventExitStatus=//p' "$unit") "

# run: the unit's command line as systemd would run it; the exit code in $code.
run() {
    checks=$((checks + 1))
    set -f
    # shellcheck disable=SC2086
    set -- $execStart
    set +f
    shift
    expanded=
    for word in "$@"; do
        word=$(printf '%s' "$word" | sed -e "s|%E|$work/config|g" -e "s|%h|$work/home|g" -e 's|%%|%|g')
        expanded="$expanded $word"
    done
    # shellcheck disable=SC2086
    HOME=$work/home XDG_CONFIG_HOME=$work/config "$onTree" "$work/tree" $expanded >/dev/null 2>"$work/err" </dev/null
    code=$?
}
restarts() {
    [ "$code" != 0 ] && case "$prevented" in *" $code "*) return 1 ;; esac
}
notFound="G27 not found: G27 wheel not found. Is the device connected and set to native mode?"
usage="Usage: tachglow [--telemetry NAME|auto] [--port N] [--listen ADDRESS] [--from ADDRESS] [--range FIRST-RED|auto] [--flash] [--off-after SECONDS] [--cycle MS] [--wheel g27|g29|g923|VID:PID] [--red-lines FILE|none] [--help] [--version]"
file=$work/config/tachglow/options

# No file: the plain start, which ends without a wheel and is started again.
run
[ "$code" = 5 ] && [ "$(cat "$work/err")" = "$notFound" ] && restarts || fail "no options file (exit $code)"

# The file's words, quotes and comments as documented.
mkdir -p "$work/config/tachglow"
printf '# Tachglow for the G923\n\n  --wheel g923 --range auto --red-lines "%s/my red lines"\n' "$work" >"$file"
run
[ "$code" = 5 ] && [ "$(cat "$work/err")" = "G923 not found: G923 wheel not found. Is the device connected?" ] \
    && restarts || fail "an options file for a G923 (exit $code)"

# A bad line: named with the file in the journal, and never started again.
for bad in "--wheeel g923|tachglow: in the options file $file: Unknown option: --wheeel" \
           "--range auto --from 0.0.0.0|tachglow: in the options file $file: --from takes the address of the computer that sends the telemetry, not \"0.0.0.0\"" \
           "--wheel 'g923|tachglow: in the options file $file, line 1 has a quote that is not closed"; do
    printf '%s\n' "${bad%%|*}" >"$file"
    run
    [ "$code" = 2 ] && [ "$(sed -n 1p "$work/err")" = "${bad#*|}" ] && ! restarts || fail "bad line ${bad%%|*} (exit $code)"
done
[ "$(sed -n 2p "$work/err")" = "" ] || fail "a file that cannot be split is not a bad option: no usage line"
printf -- '--wheeel\n' >"$file"
run
[ "$(sed -n 2p "$work/err")" = "$usage" ] || fail "a bad option in the file is followed by the usage line"

# A folder in its place cannot be read: said, and not started again.
rm "$file" && mkdir "$file"
run
[ "$code" = 2 ] && [ "$(cat "$work/err")" = "tachglow: the options file $file is not a file" ] && ! restarts \
    || fail "a folder for the options file (exit $code)"

# systemd's own reading of the unit, where its tools are installed (no running systemd needed).
if command -v systemd-analyze >/dev/null; then
    checks=$((checks + 1))
    mkdir -m 700 "$work/runtime"
    program=$(printf '%s' "$execStart" | cut -d' ' -f1)
    sed "s|^ExecStart=$program|ExecStart=$onTree|" "$unit" >"$work/runtime/tachglow.service"
    XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify "$work/runtime/tachglow.service" >"$work/err" 2>&1 ||
        fail "systemd-analyze verify"
fi

echo "$((checks - failures)) passed, $failures failed"
[ $failures = 0 ]
