#!/usr/bin/env bash
# Start-up of the editor: from starting the program to its main window mapped and first painted on
# an X server (the real skin, Xvfb with a window manager and a compositing manager, as a desktop
# has them), the processor time it used until
# that paint (what the start costs, whatever else the machine runs), and its resident memory at the
# first paint and once settled (2 s later: the preview engine's warm-up, which follows the first paint,
# has loaded the media libraries by then). Runs on a private Xvfb display in a scratch HOME; prints
# one line per run, then the median, minimum and maximum of each figure.
# When a peer editor is installed (PEER=shotcut), it is measured the same way in the same run.
# What differs between machines can be set per run:
#   FRESH_HOME=1  every start in a new HOME, with no font cache of its own (a first start);
#   COLD=1        before every start, the program, the libraries it maps, the fonts, the font
#                 caches and the X locale files leave the page cache (as after a reboot);
#   WM=none       no window manager (openbox by default, when installed);
#   OTHER_WINDOWS=N  N other programs' windows on the display during every start (a desktop
#                 session holds a few hundred: frames, panels, hidden helpers);
#   the locale as the environment has it (run with LANG unset, or LANG=en_US.UTF-8, to compare).
# Usage: bench/startup.sh [path/to/Quillmoor]   (RUNS=7 by default; DISPLAY_NUMBER picks the Xvfb
# display, a random one from :300 by default; needs cc and the X11 headers)
set -euo pipefail
BIN=${1:-build/bin/Quillmoor}
RUNS=${RUNS:-7}
PEER=${PEER:-shotcut}
FRESH_HOME=${FRESH_HOME:-0}
COLD=${COLD:-0}
WM=${WM:-openbox}
here=$(cd "$(dirname "$0")" && pwd)

display=":${DISPLAY_NUMBER:-$((300 + RANDOM % 200))}"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
scratch=$(mktemp -d)
compositor=
manager=
cleanup() {
    [ -n "$compositor" ] && kill "$compositor" 2>/dev/null
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
cc -O2 -o "$scratch/first-paint" "$here/FirstPaint.c" -lX11
mkdir -p "$scratch/home"
export DISPLAY="$display" HOME="$scratch/home" TMPDIR="$scratch" XDG_DATA_HOME="$scratch/data"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ "$WM" != none ] && command -v "$WM" >/dev/null 2>&1; then
    mkdir -p "$scratch/wm"
    HOME="$scratch/wm" XDG_CONFIG_HOME="$scratch/wm" XDG_CACHE_HOME="$scratch/wm" "$WM" --sm-disable >/dev/null 2>&1 &
    manager=$!
    echo "window manager: $WM"
else
    echo "window manager: none"
fi
xcompmgr >/dev/null 2>&1 &
compositor=$!

stats() {  # median, min and max of the numbers on standard input
    sort -n | awk '{ v[NR] = $1 } END { printf "median %s, min %s, max %s", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# What a start reads from disk, for COLD=1: the program, its libraries, fonts and font caches, and the
# X locale files (compose tables).
start_files() {
    ldd "$1" 2>/dev/null | awk '$3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
    echo "$1"
    find "$(dirname "$1")" -maxdepth 1 -name '*.so*'
    fc-list --format '%{file}\n'
    find /var/cache/fontconfig /usr/share/X11/locale /usr/lib/locale -type f 2>/dev/null
}

# Readies one start as the conditions ask: its own HOME, or a cold page cache.
prepare() {
    if [ "$FRESH_HOME" = 1 ]; then
        rm -rf "$scratch/home"
        mkdir -p "$scratch/home"
    fi
    if [ "$COLD" = 1 ]; then
        { start_files "$(command -v "$1")" || true; } | sort -u | while read -r file; do
            dd if="$file" iflag=nocache count=0 status=none 2>/dev/null || true
        done
    fi
}

report() {
    local name=$1 title=$2; shift 2
    local maps=() paints=() rss=() settled=() cpus=()
    prepare "$1"
    "$scratch/first-paint" "$title" "$@" >/dev/null || true  # warm-up: the file cache
    for i in $(seq "$RUNS"); do
        prepare "$1"
        read -r m p r s c < <("$scratch/first-paint" "$title" "$@" || true)
        if [ "$m" = failed ]; then
            echo "$name run $i: failed"
            continue
        fi
        echo "$name run $i: mapped ${m} ms, painted ${p} ms (${c} ms of processor), ${r} MB resident at the paint, ${s} MB settled"
        maps+=("$m"); paints+=("$p"); rss+=("$r"); settled+=("$s"); cpus+=("$c")
    done
    [ ${#paints[@]} -gt 0 ] || return 0
    echo "$name to the mapped window (ms):  $(printf '%s\n' "${maps[@]}" | stats)"
    echo "$name to the first paint (ms):    $(printf '%s\n' "${paints[@]}" | stats)"
    echo "$name processor to the paint (ms): $(printf '%s\n' "${cpus[@]}" | stats)"
    echo "$name resident at the paint (MB): $(printf '%s\n' "${rss[@]}" | stats)"
    echo "$name resident settled (MB):      $(printf '%s\n' "${settled[@]}" | stats)"
}

report Quillmoor Tessaly "$BIN"
if command -v "$PEER" >/dev/null 2>&1; then
    report "$PEER" Shotcut "$PEER"
else
    echo "$PEER is not installed: absolute figures only"
fi
