# shellcheck shell=sh disable=SC2034
# Where the 32-bit Wine of the wine32.* tests lives, shared by setup-wine32.sh,
# clean-wine32.sh and tests/wine/run-wine-cases.sh (sourced, POSIX sh).
#
# The folder is a Debian 12 root of its own, under the user's cache so that every clone and
# build folder of the project reuses it. TACHGLOW_WINE32_ROOT puts it elsewhere; the
# TACHGLOW_BINFMT_MISC override (where binfmt_misc is mounted) exists for the set-up's test.
wine32_cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/tachglow
wine32_root=${TACHGLOW_WINE32_ROOT:-$wine32_cache/wine32-root}
# Written last by the set-up, once wine32:i386 is installed: "wine64 <version of the host's wine64>".
wine32_stamp=$wine32_root/.tachglow-wine32
# Put into a folder the set-up is building, before anything else goes in.
wine32_building_mark=.tachglow-wine32-building

# True when the set-up may replace or remove folder $1: it is not there, or the set-up made it
# (its stamp, or the mark it leaves while building). Anything else at that path is someone's
# own, whatever TACHGLOW_WINE32_ROOT or XDG_CACHE_HOME say: never touched.
wine32_folder_is_ours() {
    [ ! -e "$1" ] && [ ! -L "$1" ] || [ -f "$1/.tachglow-wine32" ] || [ -f "$1/$wine32_building_mark" ]
}
# qemu's i386 emulator, unpacked from bookworm-backports' qemu-user (a static program).
wine32_qemu=$wine32_root/opt/qemu-user/qemu-i386
# An i386 program of the folder's own packages (libc6:i386): the dynamic loader runs by itself.
wine32_probe=$wine32_root/lib/i386-linux-gnu/ld-linux.so.2

wine32_binfmt=${TACHGLOW_BINFMT_MISC:-/proc/sys/fs/binfmt_misc}
# Our handler's own name, so that it is never mistaken for (or replaces) a qemu-i386 of the system's.
wine32_handler=tachglow-qemu-i386
# What the set-up registered or mounted, for clean-wine32.sh: lines "handler NAME", "mounted PATH".
wine32_record=$wine32_cache/wine32-binfmt.registered

# The version of an installed package of the host, empty when it is not installed.
wine32_host_version() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null | sed -n 's/^ii  *//p'
}

# True when our handler is registered, enabled, runs the folder's qemu, and has the F flag.
wine32_handler_ok() {
    h=$wine32_binfmt/$wine32_handler
    [ -f "$h" ] && grep -qx enabled "$h" && grep -qx "interpreter $wine32_qemu" "$h" &&
        grep -q '^flags:.*F' "$h"
}

# True when the i386 program $1 runs. In a user namespace of its own with a binfmt_misc of its
# own (Linux 6.7 and later) no handler is registered, so that shows what the kernel runs by
# itself, even when our handler or another one is registered; on older kernels the mount fails
# and the program runs as any program does.
wine32_runs_i386() {
    if unshare --user --map-root-user --mount true 2>/dev/null; then
        unshare --user --map-root-user --mount sh -c \
            'mount -t binfmt_misc none /proc/sys/fs/binfmt_misc 2>/dev/null; exec "$0" --version' "$1" >/dev/null 2>&1
    else
        "$1" --version >/dev/null 2>&1
    fi
}
