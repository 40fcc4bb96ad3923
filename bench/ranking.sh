#!/bin/sh
# Ranking by use, against the same runs with ranking off, in one run:
#  - recording a visit: a jump to a unique name (500 known directories) with
#    a visit log of 5 000 lines, TOVRANK=list against TOVRANK unset; target:
#    at most 0.2 ms more;
#  - ordering by score: -od '*' on the 1M-line file (a million candidates)
#    with a log of 100 000 of them (counts of 0.1, so that ageing keeps them
#    all), TOVRANK=list against unset; target: at most 10 % more. The same
#    with a log of 10 000 (counts of 1: the most a log holds once aged).
# The atomic rewrite of the log alone (bench_rewrite) shows the part of the
# added time that is the kernel's. Where valgrind is installed, the
# instructions of the jump are counted too: they do not depend on the
# machine's load.
#
# Usage: TOV=path/to/tov sh bench/ranking.sh   (bench/run sets TOV and
# TOV_BENCH_BUILD)
# RANK_RUNS changes the runs per command of the big file.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tov=${TOV:-$(dirname "$here")/build/tov}
runs=${RANK_RUNS:-10}
big=$here/out/treedata-1m.tov
[ -x "$tov" ] || { echo "ranking: no tov binary at $tov (set TOV)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "ranking: hyperfine is not installed" >&2; exit 1; }
[ -f "$big" ] || python3 "$here/gen_treedata.py" "$big"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovrank.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/small" "$work/big" "$work/tree"
unset TOVHOME TOVSTACKFILE TOVSCAN TOVEXCLUDE TOVBAN TOVFILTER TOVUSERSHOME TOVRANK || true

# Mean seconds of each command, in the order given, one per line.
measure() {
    json=$work/result.json
    hyperfine -N --style none --output=pipe --warmup "$1" --runs "$2" --export-json "$json" \
        "$3" "$4" >/dev/null 2>&1
    python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]: print(r["mean"])' "$json"
}

# --- recording a visit ----------------------------------------------------
head -n 500 "$big" | sed "s|^|$work/tree|" >"$work/small/treedata.tov"
while IFS= read -r d; do mkdir -p "$d"; done <"$work/small/treedata.tov"
# A name that only one directory has, so that the run goes there at once.
name=$(sed 's|.*/||' "$work/small/treedata.tov" | LC_ALL=C sort | LC_ALL=C uniq -u |
    LC_ALL=C grep -E '^[A-Za-z0-9_.-]+$' | sed -n '1p')
[ -n "$name" ] || { echo "ranking: no directory name occurs once" >&2; exit 1; }
target=$(awk -v n="/$name" 'substr($0, length($0) - length(n) + 1) == n' \
    "$work/small/treedata.tov")
now=$(date +%s)
sed -n '1000,5999p' "$big" | awk -v t="$now" '{ print (NR % 2) + 1, t - NR * 60, $0 }' |
    LC_ALL=C sort -t ' ' -k 3 >"$work/small/visits.tov"
export HOME="$work/small"
# Both commands jump to the same directory; only the first records it. Both
# go through env, so that both pay for the same exec.
set -- $(measure 20 300 "env TOVRANK=list $tov -q $name" "env TOVRANK= $tov -q $name")
grep -q " $target\$" "$work/small/visits.tov" || { echo "ranking: no visit recorded" >&2; exit 1; }
python3 -c 'import sys
on, off = float(sys.argv[1]), float(sys.argv[2])
d = (on - off) * 1e3
print("%-34s on %7.3f ms  off %7.3f ms  ratio %.3f  added %.3f ms (target <= 0.200) %s" % (
      "record a visit (log of 5000)", on * 1e3, off * 1e3, on / off, d, "ok" if d <= 0.2 else "MISSED"))' \
    "$1" "$2"

# The floor under that figure: the same atomic rewrite of the log's bytes
# (lock, read, temporary file, rename, the old file freed), without the tool.
rewrite=${TOV_BENCH_BUILD:-$(dirname "$here")/build/bench}/bench_rewrite
if [ -x "$rewrite" ]; then
    cp "$work/small/visits.tov" "$work/rewritten.tov"
    floor=$("$rewrite" "$work/rewritten.tov" 300)
    printf '%-34s %7.3f ms per rewrite (part of the added time whatever the tool computes)\n' \
        "atomic rewrite of the log alone" "$floor"
fi

if command -v valgrind >/dev/null; then
    count() {
        env valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : //p'
    }
    on=$(TOVRANK=list count "$tov" -q "$name")
    off=$(count "$tov" -q "$name")
    python3 -c 'import sys
on, off = int(sys.argv[1]), int(sys.argv[2])
print("%-34s on %9d instr  off %9d instr  ratio %.2f" % ("record a visit, instructions", on, off,
      on / off))' "$on" "$off"
fi

# --- ordering a million candidates by score --------------------------------
ln -s "$big" "$work/big/treedata.tov"
# Written as the tool writes it: sorted by path in byte order.
awk -v t="$now" 'NR % 10 == 3 { print "0.1", t - (NR % 1000) * 600, $0 }' "$big" |
    LC_ALL=C sort -t ' ' -k 3 >"$work/big/visits.tov"
export HOME="$work/big"
ordering() {
    set -- "$1" $(measure 1 "$runs" "env TOVRANK=list $tov -od *" "env TOVRANK= $tov -od *")
    python3 -c 'import sys
on, off = float(sys.argv[2]), float(sys.argv[3])
r = on / off
print("%-34s on %7.1f ms  off %7.1f ms  ratio %.3f (target <= 1.10) %s" % (
      sys.argv[1], on * 1e3, off * 1e3, r, "ok" if r <= 1.10 else "MISSED"))' "$@"
}
ordering "-od * ranked (100000 of 1M)"
awk -v t="$now" 'NR % 100 == 3 { print "1", t - (NR % 1000) * 600, $0 }' "$big" |
    LC_ALL=C sort -t ' ' -k 3 >"$work/big/visits.tov"
ordering "-od * ranked (10000 of 1M)"
