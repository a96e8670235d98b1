#!/bin/sh
# `make clean-wine32`: takes back what setup-wine32.sh did. Unregisters our binfmt_misc handler
# (and unmounts binfmt_misc where the set-up mounted it and nothing else is registered there),
# then removes the 32-bit Wine's folder and our apt state from the cache.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine32-root.sh"

say() { echo "clean-wine32: $*"; }
fail() { echo "clean-wine32: $*" >&2; exit 1; }

if [ ! -e "$wine32_root" ] && [ ! -f "$wine32_binfmt/$wine32_handler" ] && [ ! -e "$wine32_cache/wine32-apt" ] &&
    [ ! -f "$wine32_record" ]; then
    say "nothing to remove"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "needs root, to remove $wine32_root and unregister $wine32_handler: run it as root (sudo make clean-wine32)"
case $wine32_root in
/ | "") fail "refusing to remove '$wine32_root'" ;;
esac
# A folder still in use by a mount of this namespace (not a test run's own) is left alone.
if grep -qF " $wine32_root/" /proc/self/mountinfo; then
    fail "something is mounted inside $wine32_root: unmount it first"
fi

# A folder at that path that the set-up did not make is someone's own: nothing is touched, not
# even the handler, which then belongs to whatever folder registered it.
if ! wine32_folder_is_ours "$wine32_root"; then
    say "left $wine32_root: it is not a folder the set-up made (no .tachglow-wine32 in it); nothing was changed" >&2
    exit 1
fi

# Only the handler that runs this folder's qemu: another folder's (TACHGLOW_WINE32_ROOT) stays.
if [ -f "$wine32_binfmt/$wine32_handler" ] && grep -qx "interpreter $wine32_qemu" "$wine32_binfmt/$wine32_handler"; then
    echo -1 >"$wine32_binfmt/$wine32_handler"
    say "unregistered $wine32_handler from $wine32_binfmt"
fi
if [ -f "$wine32_record" ]; then
    sed -n 's/^mounted //p' "$wine32_record" | while read -r dir; do
        # Unmounted only when nothing but binfmt_misc's own two files is left in it.
        [ -f "$dir/register" ] || continue
        others=no
        for entry in "$dir"/*; do
            case ${entry##*/} in register | status) ;; *) others=yes ;; esac
        done
        if [ "$others" = no ]; then
            umount "$dir" && say "unmounted binfmt_misc from $dir"
        fi
    done
    rm -f "$wine32_record"
fi

kept=no
for dir in "$wine32_root" "$wine32_root.new" "$wine32_root.old"; do
    if ! wine32_folder_is_ours "$dir"; then
        say "left $dir: it is not a folder the set-up made (no .tachglow-wine32 in it)" >&2
        kept=yes
    elif [ -e "$dir" ]; then
        rm -rf --one-file-system "$dir"
        say "removed $dir"
    fi
done
rm -rf "$wine32_cache/wine32-apt"
rm -f "$wine32_cache/wine32.lock" "$wine32_cache/debootstrap.log" "$wine32_cache/install.log"
rmdir "$wine32_cache" 2>/dev/null || true
[ "$kept" = no ] || exit 1
