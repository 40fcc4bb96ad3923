#!/bin/sh
# The tree browser's work per key on the generated 1M-line tree-data file:
# each key's action (moves, a search step, fold, compact toggle, zoom) and
# the complete redraw of both windows, on a 160x50 curses screen whose output
# goes to /dev/null. The peer is a bare ncurses repaint of a full screen of
# text, measured in the same run; every line prints its ratio against it.
# Targets: 16 ms per key for moves and redraws, 100 ms for a relayout.
#
# Usage: sh bench/browser.sh   (bench/run sets TOV_BENCH_BUILD)
# BROWSER_FILE another tree-data file, BROWSER_START the start directory.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${TOV_BENCH_BUILD:-$(dirname "$here")/build/bench}
driver=$build/bench/bench_browser
file=${BROWSER_FILE:-$here/out/treedata-1m.tov}
start=${BROWSER_START:-/home/user25/Documents/5014/include}
[ -x "$driver" ] || { echo "browser: no bench_browser at $driver (set TOV_BENCH_BUILD)" >&2; exit 1; }
if [ ! -f "$file" ]; then
    mkdir -p "$(dirname "$file")"
    python3 "$here/gen_treedata.py" "$file" 1000000
fi
TERMINFO_DIRS=${TERMINFO_DIRS:-} "$driver" "$file" "$start"
