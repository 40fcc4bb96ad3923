#!/bin/sh
# The start-up of the runs that write data files under their lock, against
# zoxide recording a directory, measured in the same run:
#   - a jump (tov -q NAME on a 500-line tree-data file: the stack is read
#     again and rewritten under its lock, the go-script written)
#   - tov -a (the current directory appended to the tree-data file under its
#     lock, its last line checked)
#   vs  zoxide add DIR  (zoxide's database rewritten)
# With TOV_BEFORE=path/to/an/older/tov the same two runs of that binary are
# measured too, so that a change shows its cost against the same peer.
#
# Usage: TOV=path/to/tov sh bench/writes.sh   (bench/run sets TOV)
# WRITES_RUNS changes the runs per command.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tov=${TOV:-$(dirname "$here")/build/tov}
runs=${WRITES_RUNS:-300}
big=$here/out/treedata-1m.tov
[ -x "$tov" ] || { echo "writes: no tov binary at $tov (set TOV)" >&2; exit 1; }
# The runs start in the directory they add.
case $tov in /*) ;; *) tov=$(pwd)/$tov ;; esac
before=${TOV_BEFORE:-}
case $before in /* | "") ;; *) before=$(pwd)/$before ;; esac
command -v hyperfine >/dev/null || { echo "writes: hyperfine is not installed" >&2; exit 1; }
command -v zoxide >/dev/null || { echo "writes: zoxide is not installed" >&2; exit 1; }
mkdir -p "$here/out"
[ -f "$big" ] || python3 "$here/gen_treedata.py" "$big"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovwrites.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
. "$here/lib.sh"
mkdir -p "$work/home" "$work/zoxide" "$work/tree"



head -n 500 "$big" | sed "s|^|$work/tree|" >"$work/home/treedata.tov"
while IFS= read -r d; do mkdir -p "$d"; done <"$work/home/treedata.tov"
name=$(bench_unique_name "$work/home/treedata.tov")
[ -n "$name" ] || { echo "writes: no directory name occurs once" >&2; exit 1; }
dest=$(awk -F/ -v n="$name" '$NF == n' "$work/home/treedata.tov")
export HOME="$work/home" _ZO_DATA_DIR="$work/zoxide"
unset TOVHOME TOVSTACKFILE TOVSCAN TOVEXCLUDE TOVBAN TOVFILTER TOVUSERSHOME || true
# A full stack, so that every jump rewrites all of it; zoxide knows as many.
{ echo "9 9"; sed -n '1,10p' "$work/home/treedata.tov"; } >"$work/home/stack.tov"
sed -n '1,10p' "$work/home/treedata.tov" | while IFS= read -r d; do zoxide add "$d"; done
"$tov" -q "$name" >/dev/null
[ "$(tail -n 1 "$work/home/tov.go")" = "cd $dest" ] || { echo "writes: the jump failed" >&2; exit 1; }

# Every run starts from the same 500 lines (-a would grow the file).
cp "$work/home/treedata.tov" "$work/treedata.tov"
cd "$dest"
set -- "$tov -q $name" "$tov -a" "zoxide add $dest"
[ -n "$before" ] && set -- "$@" "$before -q $name" "$before -a"
set -- $(BENCH_PREPARE="cp $work/treedata.tov $work/home/treedata.tov" bench_means 20 "$runs" "$@")
bench_report "jump (stack, go-script)" "$1" "$3" 1.0 zoxide
bench_report "add (-a)" "$2" "$3" 1.0 zoxide
if [ -n "$before" ]; then
    bench_report "jump, before the lock" "$4" "$3" 1.0 zoxide
    bench_report "add (-a), before the lock" "$5" "$3" 1.0 zoxide
fi

# Instructions do not depend on the machine's load: callgrind counts them.
if command -v valgrind >/dev/null; then
    count() {
        cp "$work/treedata.tov" "$work/home/treedata.tov"
        bench_instructions "$@"
    }
    z=$(count zoxide add "$dest")
    line() {
        python3 -c 'import sys
t, z = int(sys.argv[2]), int(sys.argv[3])
print("%-30s tov %9d instr  zoxide %9d instr  ratio %.2f" % (sys.argv[1], t, z, t / z))' "$@"
    }
    line "jump instructions" "$(count "$tov" -q "$name")" "$z"
    line "add (-a) instructions" "$(count "$tov" -a)" "$z"
    if [ -n "$before" ]; then
        line "jump instr., before the lock" "$(count "$before" -q "$name")" "$z"
        line "add instr., before the lock" "$(count "$before" -a)" "$z"
    fi
fi
