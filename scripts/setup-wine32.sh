#!/bin/sh
# Sets this Debian 12 machine up to run the 32-bit Windows build under Wine (tests/wine,
# the wine32.* tests). The kernel here may have its 32-bit emulation switched off, so
# 32-bit Linux programs (Debian's 32-bit Wine loader among them) run through qemu's
# user-mode emulator, registered with the kernel's binfmt_misc. What it changes:
#   - adds the bookworm-backports suite, from the Debian archive already in apt's sources,
#     as /etc/apt/sources.list.d/tachglow-bookworm-backports.sources;
#   - installs qemu-user 10 from bookworm-backports (Debian 12's own 7.2 is far too slow);
#   - adds the i386 architecture to dpkg and installs wine32:i386, the same version as wine64;
#   - mounts binfmt_misc on /proc/sys/fs/binfmt_misc if it is not mounted, and registers
#     a "qemu-i386" handler for i386 ELF executables with the F flag.
# Safe to run again: when all of it is in place it changes nothing and exits at once.
# Fails with a message, never waits for input, and gives every download a time limit.
set -eu

here=$(dirname "$0")
list_file=/etc/apt/sources.list.d/tachglow-bookworm-backports.sources
binfmt=/proc/sys/fs/binfmt_misc
handler=$binfmt/qemu-i386
qemu=/usr/bin/qemu-i386

fail() {
    echo "setup-wine32: $*" >&2
    exit 1
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "needs root (or sudo) to install packages and register the qemu-i386 handler"
    SUDO="sudo -n"
fi

# Bounded waits everywhere: for the dpkg lock (others may be installing), for the network.
# Upgraded packages keep their configuration files without asking.
apt_options="-o DPkg::Lock::Timeout=600 -o Acquire::http::Timeout=30 -o Acquire::https::Timeout=30 -o Acquire::Retries=3"
apt_options="$apt_options -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold"
export DEBIAN_FRONTEND=noninteractive

installed_version() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null | sed -n 's/^ii  *//p'
}

qemu_is_recent() {
    v=$(installed_version qemu-user)
    [ -n "$v" ] && dpkg --compare-versions "$v" ge 1:10 && [ -x "$qemu" ]
}

wine32_matches() {
    w64=$(installed_version wine64)
    w32=$(installed_version wine32:i386)
    [ -n "$w64" ] && [ "$w32" = "$w64" ]
}

handler_is_registered() {
    [ -f "$handler" ] &&
        grep -qx enabled "$handler" &&
        grep -qx "interpreter $qemu" "$handler" &&
        grep -q '^flags:.*F' "$handler"
}

if qemu_is_recent && wine32_matches && handler_is_registered; then
    exit 0
fi

# The Debian archive apt already uses for bookworm, in either format of sources file.
archive_uri() {
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        [ "$f" = "$list_file" ] && continue
        # deb822 stanzas: one "URIs:" and one "Suites:" per stanza, stanzas split by blank lines.
        awk '
            /^[ \t]*$/ { if (uri != "" && suites ~ /(^| )bookworm( |$)/) { print uri; exit } uri = ""; suites = "" }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { $1 = ""; suites = $0 " " }
            END { if (uri != "" && suites ~ /(^| )bookworm( |$)/) print uri }
        ' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # one-line form: deb [options] URI suite components...
        sed 's/#.*//; s/\[[^]]*\]//' "$f" | awk '$1 == "deb" && $3 == "bookworm" { print $2 }'
    done
}

# Sources that already name bookworm-backports, other than ours.
backports_listed() {
    grep -lsE '^[^#]*[[:space:]]bookworm-backports([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources | grep -vqx "$list_file"
}

if [ ! -f "$list_file" ] && ! backports_listed; then
    uri=$(archive_uri | head -n1)
    [ -n "$uri" ] || fail "found no Debian 12 (bookworm) archive in /etc/apt/sources.list or /etc/apt/sources.list.d to take bookworm-backports from"
    echo "setup-wine32: adding bookworm-backports from $uri"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" |
        $SUDO tee "$list_file" >/dev/null
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup-wine32: adding the i386 architecture to dpkg"
    $SUDO dpkg --add-architecture i386
fi

# Checked before any download: without binfmt_misc nothing here can run.
if [ ! -f "$binfmt/register" ]; then
    echo "setup-wine32: mounting binfmt_misc on $binfmt"
    $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        fail "cannot mount binfmt_misc on $binfmt: the kernel lacks it, or this container may not mount it"
fi
[ -f "$binfmt/register" ] || fail "binfmt_misc is mounted but has no $binfmt/register"

if ! qemu_is_recent || ! wine32_matches; then
    echo "setup-wine32: updating apt's package lists"
    # shellcheck disable=SC2086
    timeout 900 $SUDO apt-get $apt_options update -q ||
        fail "apt-get update failed (see above): the backports suite or the i386 lists cannot be had"
fi

if ! qemu_is_recent; then
    candidate=$(apt-cache madison qemu-user | awk -F'|' '$3 ~ / bookworm-backports\// { gsub(/ /, "", $2); print $2; exit }')
    [ -n "$candidate" ] || fail "bookworm-backports offers no qemu-user: the archive in $list_file could not be reached or has no such suite"
    dpkg --compare-versions "$candidate" ge 1:10 ||
        fail "bookworm-backports offers qemu-user $candidate; version 10 or later is needed"
    echo "setup-wine32: installing qemu-user $candidate from bookworm-backports"
    # shellcheck disable=SC2086
    timeout 1800 $SUDO apt-get $apt_options install -y -q --no-install-recommends "qemu-user=$candidate" ||
        fail "installing qemu-user $candidate from bookworm-backports failed (see above)"
    qemu_is_recent || fail "$qemu is missing or older than 10 after the install"
fi

# Registered before the 32-bit packages go in, so that their install scripts can run.
if ! handler_is_registered; then
    # An older qemu-i386 entry (another interpreter, no F flag) is replaced.
    if [ -f "$handler" ]; then
        echo -1 | $SUDO tee "$handler" >/dev/null
    fi
    echo "setup-wine32: registering $qemu for i386 executables in binfmt_misc"
    # i386 ELF executables and shared objects (e_machine 3). F: the kernel opens the
    # interpreter now, so it is found in other mount namespaces and chroots too.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':qemu-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" | $SUDO tee "$binfmt/register" >/dev/null ||
        fail "binfmt_misc refused the qemu-i386 handler"
    handler_is_registered || fail "the qemu-i386 handler is not enabled after registering it"
fi

if ! wine32_matches; then
    w64=$(installed_version wine64)
    [ -n "$w64" ] || fail "wine64 is not installed (run ./scripts/bootstrap.sh first)"
    # The 32-bit Wine must be wine64's own version: pin the Wine packages to it.
    packages=$(sed 's/#.*//' "$here"/wine32-packages.list | tr -s ' \t' '\n' | grep -v '^$' |
        sed "s/^\(wine32\|libwine\):i386\$/&=$w64/")
    echo "setup-wine32: installing" $packages
    # shellcheck disable=SC2086
    timeout 1800 $SUDO apt-get $apt_options install -y -q --no-install-recommends $packages ||
        fail "installing the 32-bit Wine failed (see above)"
    wine32_matches || fail "wine32:i386 ($(installed_version wine32:i386)) does not match wine64 ($w64)"
fi
