#!/bin/sh
# The tree dump "tov -gd" (all known directories, sorted, laid out and printed
# as a wide tree) and its compact form "-gd -Tc" on the generated 1M-line
# tree-data file, against "tree --fromfile -d" on the same file. Prints the
# wall time (median of the runs) and the peak memory of each, the ratios
# tov/tree, and tov's peak memory against the file's size.
#
# Usage: TOV=path/to/tov sh bench/tree.sh   (bench/run sets TOV)
# TREE_RUNS changes the runs per command (default 3); TREE_FILE another
# tree-data file.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tov=${TOV:-$(dirname "$here")/build/tov}
runs=${TREE_RUNS:-3}
file=${TREE_FILE:-$here/out/treedata-1m.tov}
[ -x "$tov" ] || { echo "tree: no tov binary at $tov (set TOV)" >&2; exit 1; }
command -v tree >/dev/null 2>&1 || { echo "tree: the peer 'tree' is not installed (Debian package tree)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "tree: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }
if [ ! -f "$file" ]; then
    mkdir -p "$(dirname "$file")"
    python3 "$here/gen_treedata.py" "$file" 1000000
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tovtree.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home"
ln -s "$file" "$work/home/treedata.tov"

# Median seconds and peak resident kilobytes of a command over the runs.
measure() {
    i=0
    : >"$work/m"
    while [ "$i" -lt "$runs" ]; do
        /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>"$work/err" || {
            echo "tree: failed: $*" >&2
            cat "$work/err" >&2
            exit 1
        }
        cat "$work/t" >>"$work/m"
        i=$((i + 1))
    done
    sort -n "$work/m" | awk '{t[NR] = $1; if ($2 > m) m = $2} END {print t[int((NR + 1) / 2)], m}'
}

export HOME="$work/home" TOVHOME="$work/home"
size_kb=$(( $(wc -c <"$file") / 1024 ))
lines=$(wc -l <"$file")

# The compact dump shows every directory once, as the peer does when it is
# told to show hidden names as well.
"$tov" -gd -Tc >"$work/compact.out"
nodes=$(($(wc -l <"$work/compact.out") - 1))
peer_nodes=$(tree -a --fromfile --noreport "$file" | tail -n +2 | wc -l)
if [ "$nodes" -ne "$peer_nodes" ]; then
    echo "tree: MISMATCH: tov shows $nodes directories, tree $peer_nodes" >&2
    exit 1
fi
echo "tree: $lines lines, $((size_kb / 1024)) MB; both show $nodes directories"

set -- $(measure "$tov" -gd); t_wide=$1 m_wide=$2
set -- $(measure "$tov" -gd -Tc); t_compact=$1 m_compact=$2
set -- $(measure tree --fromfile -d "$file"); t_tree=$1 m_tree=$2
set -- $(measure tree -a --fromfile "$file"); t_all=$1 m_all=$2

echo "tree: tov -gd              ${t_wide}s  $((m_wide / 1024)) MB"
echo "tree: tov -gd -Tc          ${t_compact}s  $((m_compact / 1024)) MB"
echo "tree: tree --fromfile -d   ${t_tree}s  $((m_tree / 1024)) MB"
echo "tree: tree -a --fromfile   ${t_all}s  $((m_all / 1024)) MB  (every directory, as tov)"
awk -v tw="$t_wide" -v tc="$t_compact" -v tt="$t_tree" -v mw="$m_wide" -v mc="$m_compact" \
    -v mt="$m_tree" -v ta="$t_all" -v ma="$m_all" -v fs="$size_kb" 'BEGIN {
    printf "tree: ratio time tov/tree -d     = %.2f (-gd)  %.2f (-gd -Tc)\n", tw / tt, tc / tt
    printf "tree: ratio memory tov/tree -d   = %.2f (-gd)  %.2f (-gd -Tc)\n", mw / mt, mc / mt
    printf "tree: ratio time tov/tree -a     = %.2f (-gd)  %.2f (-gd -Tc)\n", tw / ta, tc / ta
    printf "tree: ratio memory tov/tree -a   = %.2f (-gd)  %.2f (-gd -Tc)\n", mw / ma, mc / ma
    printf "tree: tov peak memory / file size = %.2f (-gd)  %.2f (-gd -Tc)\n", mw / fs, mc / fs
}'
