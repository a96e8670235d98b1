#!/bin/sh
# Installs the Debian packages that building and testing Tachglow needs,
# as listed in scripts/packages/*.list (one package a line, # for comments).
# With names (`bootstrap.sh build tests`), only those lists; with none, every
# list there is. Safe to run again: it installs only what is missing.
set -eu

here=$(dirname "$0")
if [ $# -gt 0 ]; then
    lists=""
    for name in "$@"; do
        lists="$lists $here/packages/$name.list"
    done
else
    lists="$here/packages/*.list"
fi
# shellcheck disable=SC2086
packages=$(cat $lists | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "bootstrap: installing$missing"
# sudo drops the environment, so DEBIAN_FRONTEND goes through env. apt-get gives up at once on a
# held apt/dpkg lock (on a desktop, unattended-upgrades often holds it): wait for it, bounded.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q -o DPkg::Lock::Timeout=600
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 $missing
