#!/bin/bash
# scripts/setup-wine32.sh on hosts where it cannot work: each case must fail with its reason
# before it changes anything. The host's apt sources, dpkg's architectures and binfmt_misc
# (its mount and every entry) are compared before and after each run, and the case's own folder (in a
# scratch place) must not have been made. Then a run with the real folder must reuse it and
# change nothing either. Needs root (the set-up's own condition); skipped otherwise.
#
# usage: setupWine32Test.sh <scratch folder>
set -u

here=$(cd "$(dirname "$0")" && pwd)
setup=$here/../../scripts/setup-wine32.sh
scratch=$1

[ "$(id -u)" -eq 0 ] || { echo "setup-wine32 test: skipped, needs root"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"
chmod 755 "$scratch"

hostState() {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
        [ -e "$f" ] && { echo "== $f"; cat "$f"; }
    done
    echo "== foreign architectures: $(dpkg --print-foreign-architectures | tr '\n' ' ')"
    echo "== binfmt_misc mounts:"
    grep binfmt_misc /proc/self/mountinfo | cut -d' ' -f5
    for e in /proc/sys/fs/binfmt_misc/*; do
        [ -f "$e" ] && [ "${e##*/}" != register ] && { echo "== $e"; cat "$e"; }
    done
}

failed=0
# name | run as | environment | what the message must say
cases=(
    "no root|nobody|TACHGLOW_WINE32_ROOT=$scratch/root-noroot XDG_CACHE_HOME=$scratch/cache-noroot|needs root"
    "no binfmt_misc where qemu is needed|root|TACHGLOW_WINE32_ROOT=$scratch/root-nobinfmt XDG_CACHE_HOME=$scratch/cache-nobinfmt TACHGLOW_BINFMT_MISC=$scratch/no-binfmt_misc TACHGLOW_WINE32_QEMU=always|binfmt_misc cannot be had"
    "root without CAP_SYS_ADMIN|root-without-sys_admin|TACHGLOW_WINE32_ROOT=$scratch/root-nocap XDG_CACHE_HOME=$scratch/cache-nocap|cannot make a mount namespace"
    "no network to the archive|root|TACHGLOW_WINE32_ROOT=$scratch/root-nonet XDG_CACHE_HOME=$scratch/cache-nonet TACHGLOW_DEBIAN_MIRROR=http://127.0.0.1:9/debian|cannot reach the Debian archive"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name user environment expected <<<"$row"
    root=$(printf '%s\n' $environment | sed -n 's/^TACHGLOW_WINE32_ROOT=//p')
    before=$(hostState)
    if [ "$user" = root ]; then
        # shellcheck disable=SC2086
        env $environment sh "$setup" >"$scratch/out" 2>&1
    elif [ "$user" = root-without-sys_admin ]; then
        # As in a container started without it: gone from the bounding set, so from root after exec.
        # shellcheck disable=SC2086
        setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin env $environment sh "$setup" >"$scratch/out" 2>&1
    else
        # shellcheck disable=SC2086
        setpriv --reuid="$user" --regid=nogroup --clear-groups env HOME=/nonexistent $environment sh "$setup" >"$scratch/out" 2>&1
    fi
    rc=$?
    after=$(hostState)
    problems=""
    [ "$rc" -ne 0 ] || problems="$problems; exited 0"
    grep -qF "$expected" "$scratch/out" || problems="$problems; no \"$expected\" in its message"
    grep -qF "nothing on this machine has been changed" "$scratch/out" || problems="$problems; does not say that nothing was changed"
    [ "$before" = "$after" ] || problems="$problems; the host changed: $(diff <(echo "$before") <(echo "$after") | head -n 8)"
    [ ! -e "$root" ] || problems="$problems; made $root"
    if [ -n "$problems" ]; then
        echo "FAIL $name${problems}"
        sed 's/^/    | /' "$scratch/out"
        failed=$((failed + 1))
    else
        echo "ok   $name: $(grep -m1 -F "$expected" "$scratch/out" | cut -c1-150)"
    fi
done

# A folder the set-up did not make, where its folder would be (a mistyped TACHGLOW_WINE32_ROOT,
# a home folder): neither the set-up nor make clean-wine32 replaces or removes it.
someone=$scratch/someones-folder
mkdir -p "$someone/work"
echo "keep me" >"$someone/work/file"
before=$(hostState)
TACHGLOW_WINE32_ROOT=$someone XDG_CACHE_HOME=$scratch/cache-someone sh "$setup" >"$scratch/out" 2>&1
setupRc=$?
TACHGLOW_WINE32_ROOT=$someone XDG_CACHE_HOME=$scratch/cache-someone sh "$here/../../scripts/clean-wine32.sh" \
    >"$scratch/clean-out" 2>&1
cleanRc=$?
after=$(hostState)
if [ "$setupRc" -ne 0 ] && [ "$cleanRc" -ne 0 ] && grep -qF "is not a folder this set-up made" "$scratch/out" &&
    [ "$(cat "$someone/work/file" 2>/dev/null)" = "keep me" ] && [ ! -e "$someone.new" ] && [ "$before" = "$after" ]; then
    echo "ok   a folder not its own is left as it is, by the set-up and by clean-wine32"
else
    echo "FAIL a folder not its own (set-up exit $setupRc, clean-wine32 exit $cleanRc):"
    sed 's/^/    | /' "$scratch/out" "$scratch/clean-out"
    ls -la "$someone" | sed 's/^/    | /'
    failed=$((failed + 1))
fi

# The set-up as make test runs it, a second time: the folder is reused, nothing changes.
. "$here/../../scripts/wine32-root.sh"
# Only with a folder of the host's wine64: a stale one would be built anew here, beside the
# wine32.* cases that use it.
if [ -f "$wine32_stamp" ] && [ "$(cat "$wine32_stamp")" = "wine64 $(wine32_host_version wine64)" ]; then
    before=$(hostState)
    sh "$setup" >"$scratch/out" 2>&1
    rc=$?
    after=$(hostState)
    if [ "$rc" -eq 0 ] && grep -q "reusing $wine32_root" "$scratch/out" && [ "$before" = "$after" ]; then
        echo "ok   second run: $(cat "$scratch/out")"
    else
        echo "FAIL second run (exit $rc), the host $([ "$before" = "$after" ] && echo unchanged || echo changed):"
        sed 's/^/    | /' "$scratch/out"
        failed=$((failed + 1))
    fi
else
    echo "--   second run: not tried, there is no folder of the host's wine64 at $wine32_root yet (run ./scripts/setup-wine32.sh)"
fi

# No install or download of the set-up is cut short by timeout(1), which can kill dpkg mid-way.
if grep -nE '(^|[;&|(]|then|do|else|&&|\|\|)[[:space:]]*(\$SUDO[[:space:]]+)?timeout[[:space:]]' "$setup"; then
    echo "FAIL the set-up runs commands under timeout (above)"
    failed=$((failed + 1))
else
    echo "ok   no command of the set-up runs under timeout"
fi

rm -rf "$scratch"
[ "$failed" -eq 0 ] && echo "setup-wine32 test: all passed" || echo "setup-wine32 test: $failed failed"
[ "$failed" -eq 0 ]
