#!/bin/sh
# Sets up the 32-bit Wine that the wine32.* tests run, in a folder of its own (see
# scripts/wine32-root.sh for where): a Debian 12 root made with debootstrap, with the i386
# architecture added inside it and wine64 and wine32:i386 installed there, both of the host's
# wine64 version. The host gets no apt source, no architecture and no package from here.
#
# Only when the kernel cannot run an i386 program by itself (tried with one of the folder's own
# i386 packages) is qemu's i386 emulator needed: then qemu-user 10 from bookworm-backports is
# fetched with an apt configuration of our own, unpacked into the folder, and registered in
# binfmt_misc as "tachglow-qemu-i386" with the F flag (the kernel opens the emulator at
# registration, so the handler needs no copy of it inside the root). That handler is the one
# change to the host, made last; `make clean-wine32` (scripts/clean-wine32.sh) takes it back.
#
# Every check comes before any change. Run again, it reuses the folder and returns at once; a
# new version of the host's wine64 makes it build the folder anew.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine32-root.sh"

say() { echo "setup-wine32: $*"; }
fail() {
    echo "setup-wine32: $*" >&2
    echo "setup-wine32: nothing on this machine has been changed." >&2
    exit 1
}

started=$(date +%s)

# --- Checks: nothing below changes anything until "Changes" ---

[ "$(id -u)" -eq 0 ] || fail "needs root, to build the folder with debootstrap and chroot and, where the kernel needs it, to register qemu in binfmt_misc: run it as root (sudo ./scripts/setup-wine32.sh, or sudo make test)"
for dir in "$wine32_root" "$wine32_root.new" "$wine32_root.old"; do
    wine32_folder_is_ours "$dir" ||
        fail "$dir is not a folder this set-up made (it has no .tachglow-wine32 in it), so it is left as it is: point TACHGLOW_WINE32_ROOT or XDG_CACHE_HOME elsewhere, or move it away yourself"
done
for tool in debootstrap chroot unshare mount dpkg-deb apt-get apt-cache flock; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run ./scripts/bootstrap.sh (it installs debootstrap with the Wine packages)"
done
wine64_version=$(wine32_host_version wine64)
[ -n "$wine64_version" ] || fail "wine64 is not installed on the host: run ./scripts/bootstrap.sh first"

root_current() {
    [ -f "$wine32_stamp" ] && [ "$(cat "$wine32_stamp")" = "wine64 $wine64_version" ]
}

# The second run: the folder matches the host's wine64, and i386 programs run (through our
# handler, or by the kernel itself).
reuse_if_ready() {
    if root_current && { wine32_handler_ok || { [ "${TACHGLOW_WINE32_QEMU:-}" != always ] && wine32_runs_i386 "$wine32_probe"; }; }; then
        say "reusing $wine32_root (wine $wine64_version)"
        exit 0
    fi
}
reuse_if_ready

# The folder is built and entered in a mount namespace of its own: root without CAP_SYS_ADMIN
# (a container's default) cannot make one.
unshare --mount true 2>/dev/null ||
    fail "cannot make a mount namespace (unshare --mount), which building and entering the folder needs: root here lacks CAP_SYS_ADMIN, as in a container started without it; run it on the host, or start the container with --cap-add SYS_ADMIN (or --privileged)"

mkdir -p "$wine32_cache"
# One set-up at a time for the whole machine (other clones share the folder); bounded.
exec 8>"$wine32_cache/wine32.lock"
flock -w 1800 8 || fail "another set-up has held $wine32_cache/wine32.lock for 30 minutes"
# Asked again under the lock: a set-up of another clone that held it may have just built the
# folder, and building it anew would delete the one that clone's tests now use.
reuse_if_ready

# The Debian archive and the security archive that the host's apt already uses for bookworm,
# in either format of sources file; TACHGLOW_DEBIAN_MIRROR overrides the first.
archive_uri() {
    suite=$1
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas: one "URIs:" and one "Suites:" per stanza, stanzas split by blank lines.
        awk -v suite="$suite" '
            function check() { if (uri != "" && (" " suites " ") ~ (" " suite " ")) { print uri; found = 1; exit } }
            /^[ \t]*$/ { check(); uri = ""; suites = "" }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { $1 = ""; suites = $0 }
            END { if (!found) check() }
        ' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # one-line form: deb [options] URI suite components...
        sed 's/#.*//; s/\[[^]]*\]//' "$f" | awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2 }'
    done
}
mirror=${TACHGLOW_DEBIAN_MIRROR:-$(archive_uri bookworm | head -n1)}
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
security=$(archive_uri bookworm-security | head -n1)
security=${security:-http://deb.debian.org/debian-security}

# Our own apt configuration, in the cache: bookworm's i386 packages (the probe, and the check
# that the archive has wine32:i386 of the host's version) and bookworm-backports (qemu-user).
# Nothing of the host's apt state is read or written but its keyring.
apt_dir=$wine32_cache/wine32-apt
private_apt() {
    tool=$1
    shift
    "$tool" -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/empty" \
        -o Dir::Etc::Preferences="$apt_dir/empty/none" -o Dir::Etc::PreferencesParts="$apt_dir/empty" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Dir::State::status=/dev/null \
        -o APT::Architectures::=amd64 -o APT::Architectures::=i386 -o APT::Sandbox::User=root \
        -o Acquire::http::Timeout=30 -o Acquire::Retries=3 "$@"
}
apt_updated=no
update_private_apt() {
    [ "$apt_updated" = yes ] && return 0
    mkdir -p "$apt_dir/empty" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [ -f "$keyring" ] || fail "no $keyring on the host (package debian-archive-keyring)"
    {
        echo "deb [arch=i386 signed-by=$keyring] $mirror bookworm main"
        echo "deb [arch=amd64 signed-by=$keyring] $mirror bookworm-backports main"
    } >"$apt_dir/sources.list"
    say "reading the package lists of $mirror (bookworm i386, bookworm-backports)"
    # --error-on=any: a source that cannot be fetched is an error, not a warning.
    private_apt apt-get update --error-on=any >"$apt_dir/update.log" 2>&1 ||
        fail "cannot reach the Debian archive at $mirror, which debootstrap and apt need: check the network (or name another archive in TACHGLOW_DEBIAN_MIRROR). $(tail -n 3 "$apt_dir/update.log")"
    apt_updated=yes
}
# Fetches package $1 (name=version) into $apt_dir/debs; its file's path is left in $deb.
fetch_deb() {
    rm -f "$apt_dir"/debs/*.deb
    (cd "$apt_dir/debs" && private_apt apt-get download "$1" >"$apt_dir/download.log" 2>&1) ||
        fail "cannot download $1 from $mirror: $(tail -n 3 "$apt_dir/download.log")"
    deb=$(ls "$apt_dir"/debs/*.deb)
}

# Does the kernel need qemu? Asked with an i386 program of the folder's own packages: the
# folder's, or, before there is a folder, libc6:i386 fetched and unpacked aside.
probe=$wine32_probe
if [ ! -f "$probe" ] && [ "${TACHGLOW_WINE32_QEMU:-}" != always ]; then
    update_private_apt
    rm -rf "$apt_dir/probe"
    fetch_deb libc6:i386
    dpkg-deb -x "$deb" "$apt_dir/probe"
    probe=$apt_dir/probe/lib/i386-linux-gnu/ld-linux.so.2
    [ -f "$probe" ] || fail "libc6:i386 has no lib/i386-linux-gnu/ld-linux.so.2 to try"
fi
if [ "${TACHGLOW_WINE32_QEMU:-}" = always ]; then
    # To try the qemu path on a kernel that runs i386 programs itself.
    need_qemu=yes
    say "TACHGLOW_WINE32_QEMU=always: i386 programs will run through qemu-i386"
elif wine32_runs_i386 "$probe"; then
    need_qemu=no
    say "the kernel runs i386 programs by itself: no qemu, nothing registered"
else
    need_qemu=yes
    say "the kernel cannot run i386 programs by itself: they will run through qemu-i386"
fi

# Where qemu is needed: binfmt_misc, mounted or mountable (tried in a mount namespace of its own).
mount_binfmt=no
if [ "$need_qemu" = yes ] && ! wine32_handler_ok; then
    # Writable, not just there: a container's binfmt_misc is often mounted read-only.
    if [ ! -w "$wine32_binfmt/register" ]; then
        grep -qw binfmt_misc /proc/filesystems 2>/dev/null &&
            unshare --mount --propagation private sh -c \
                'mount -t binfmt_misc binfmt_misc "$0" && [ -w "$0/register" ]' "$wine32_binfmt" 2>/dev/null ||
            fail "this kernel cannot run i386 programs, and binfmt_misc cannot be had at $wine32_binfmt to run them through qemu: load the binfmt_misc module (modprobe binfmt_misc) or, in a container, start it with binfmt_misc available; or run the wine32.* tests on a machine whose kernel runs 32-bit programs (ia32_emulation on)"
        mount_binfmt=yes
    fi
fi

# What must be fetched, and whether the archive has it, checked before anything is built.
build_root=no
root_current || build_root=yes
fetch_qemu=no
if [ "$need_qemu" = yes ] && { [ "$build_root" = yes ] || [ ! -x "$wine32_qemu" ]; }; then
    fetch_qemu=yes
fi
if [ "$build_root" = yes ] || [ "$fetch_qemu" = yes ]; then
    update_private_apt
fi
if [ "$build_root" = yes ]; then
    private_apt apt-cache madison wine32:i386 | awk -F'|' '{ gsub(/ /, "", $2); print $2 }' | grep -qxF "$wine64_version" ||
        fail "$mirror has no wine32:i386 $wine64_version, the version of the host's wine64: install the archive's wine64 on the host (apt-get install wine64) and run this again"
fi
if [ "$fetch_qemu" = yes ]; then
    qemu_version=$(private_apt apt-cache madison qemu-user | awk -F'|' '$3 ~ /bookworm-backports/ { gsub(/ /, "", $2); print $2; exit }')
    [ -n "$qemu_version" ] || fail "bookworm-backports at $mirror offers no qemu-user"
    dpkg --compare-versions "$qemu_version" ge 1:10 ||
        fail "bookworm-backports offers qemu-user $qemu_version; version 10 or later is needed (7.2 takes minutes per Wine process)"
fi

# --- Changes ---

# qemu-i386 alone, out of bookworm-backports' qemu-user (static, so nothing else is needed).
unpack_qemu() {
    into=$1
    say "unpacking qemu-i386 of qemu-user $qemu_version (bookworm-backports) into $into"
    fetch_deb "qemu-user=$qemu_version"
    rm -rf "$apt_dir/qemu"
    mkdir -p "$apt_dir/qemu" "$into/opt/qemu-user"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$apt_dir/qemu" ./usr/bin/qemu-i386
    mv "$apt_dir/qemu/usr/bin/qemu-i386" "$into/opt/qemu-user/qemu-i386"
    echo "$qemu_version" >"$into/opt/qemu-user/version"
    rm -rf "$apt_dir/qemu" "$deb"
}

# Runs a command inside the root $1 in a mount namespace of its own, with /proc and /dev.
in_root() {
    r=$1
    shift
    unshare --mount --propagation private sh -c \
        'r=$0; mount -t proc proc "$r/proc" && mount --rbind /dev "$r/dev" && exec chroot "$r" "$@"' "$r" "$@"
}

if [ "$build_root" = yes ]; then
    new=$wine32_root.new
    rm -rf "$new"
    mkdir -p "$(dirname "$wine32_root")" "$new"
    : >"$new/$wine32_building_mark"
    say "building $wine32_root with debootstrap from $mirror (about a minute, once)"
    debootstrap --variant=minbase --arch=amd64 bookworm "$new" "$mirror" >"$wine32_cache/debootstrap.log" 2>&1 ||
        { echo "setup-wine32: debootstrap failed: $(tail -n 5 "$wine32_cache/debootstrap.log")" >&2; exit 1; }
    {
        echo "deb $mirror bookworm main"
        echo "deb $mirror bookworm-updates main"
        echo "deb $security bookworm-security main"
    } >"$new/etc/apt/sources.list"
    # No service starts inside the folder.
    printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
    chmod 755 "$new/usr/sbin/policy-rc.d"
    # The Wine packages, pinned to the host's wine64 version: the 64-bit server and
    # the 32-bit loader with its libraries.
    packages=$(sed 's/#.*//' "$here/wine32-packages.list" | tr -s ' \t' '\n' | grep -v '^$' |
        sed "s/^\(wine64\|wine32:i386\|libwine\|libwine:i386\)\$/&=$wine64_version/")
    say "installing inside it:" $packages
    # shellcheck disable=SC2086
    in_root "$new" sh -c 'dpkg --add-architecture i386 && apt-get -q update && 
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "$@" &&
        apt-get clean' sh $packages >"$wine32_cache/install.log" 2>&1 ||
        { echo "setup-wine32: installing the Wine packages inside $new failed: $(tail -n 5 "$wine32_cache/install.log")" >&2; exit 1; }
    [ "$fetch_qemu" = yes ] && unpack_qemu "$new"
    echo "wine64 $wine64_version" >"$new/.tachglow-wine32"
    rm -f "$new/$wine32_building_mark"

    # The old folder (another wine64 version) goes; our handler still holds its qemu open.
    if [ -d "$wine32_root" ]; then
        [ -f "$wine32_binfmt/$wine32_handler" ] && echo -1 >"$wine32_binfmt/$wine32_handler"
        mv "$wine32_root" "$wine32_root.old"
        rm -rf "$wine32_root.old"
    fi
    mv "$new" "$wine32_root"
elif [ "$fetch_qemu" = yes ]; then
    unpack_qemu "$wine32_root"
fi

# The one change to the host, and only where the kernel needs it.
if [ "$need_qemu" = yes ] && ! wine32_handler_ok; then
    if [ "$mount_binfmt" = yes ]; then
        say "mounting binfmt_misc on $wine32_binfmt"
        mount -t binfmt_misc binfmt_misc "$wine32_binfmt"
        echo "mounted $wine32_binfmt" >>"$wine32_record"
    fi
    # A handler of ours from before (another qemu) is replaced.
    [ -f "$wine32_binfmt/$wine32_handler" ] && echo -1 >"$wine32_binfmt/$wine32_handler"
    say "registering $wine32_qemu for i386 programs in binfmt_misc as $wine32_handler (F flag)"
    # i386 ELF executables and shared objects (e_machine 3).
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':%s:M::%s:%s:%s:F\n' "$wine32_handler" "$magic" "$mask" "$wine32_qemu" >"$wine32_binfmt/register" ||
        { echo "setup-wine32: binfmt_misc refused the $wine32_handler handler" >&2; exit 1; }
    grep -qx "handler $wine32_handler" "$wine32_record" 2>/dev/null || echo "handler $wine32_handler" >>"$wine32_record"
    wine32_handler_ok || { echo "setup-wine32: the $wine32_handler handler is not enabled after registering it" >&2; exit 1; }
fi

# The folder's own i386 program, run as any program is (through the handler where there is one).
"$wine32_probe" --version >/dev/null 2>&1 ||
    { echo "setup-wine32: $wine32_probe (i386) does not run, even after the set-up" >&2; exit 1; }
say "ready in $(($(date +%s) - started)) s: $wine32_root ($(du -sh "$wine32_root" | cut -f1))"
