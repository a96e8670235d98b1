#!/bin/sh
# Runs one command inside the 32-bit Wine's folder (scripts/wine32-root.sh), in a mount
# namespace of its own that ends with the command: /proc, /dev and /sys as the host has them,
# the X server's sockets, and each FOLDER given bound at its own path, so that paths mean the
# same inside and out. The folder's own /tmp holds the Wine servers' sockets.
#
# usage: run-in-wine32-root.sh FOLDER... -- COMMAND [ARGUMENT...]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine32-root.sh"

[ -f "$wine32_stamp" ] || {
    echo "run-in-wine32-root: no 32-bit Wine at $wine32_root: run ./scripts/setup-wine32.sh (as root)" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || {
    echo "run-in-wine32-root: needs root to enter $wine32_root (chroot): run the wine32.* tests as root" >&2
    exit 1
}

if [ "${1:-}" != inside ]; then
    exec unshare --mount --propagation private "$0" inside "$@"
fi
shift

r=$wine32_root
mount -t proc proc "$r/proc"
mount --rbind /dev "$r/dev"
mount --rbind /sys "$r/sys"
if [ -d /tmp/.X11-unix ]; then
    mkdir -p "$r/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$r/tmp/.X11-unix"
fi
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    mkdir -p "$r$1"
    mount --bind "$1" "$r$1"
    shift
done
[ "${1:-}" = -- ] && shift
exec chroot "$r" "$@"
