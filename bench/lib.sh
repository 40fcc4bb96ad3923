# Helpers shared by the benchmark scripts (sourced, not run). The caller sets
# work, a scratch directory of its own.

# bench_means WARMUP RUNS COMMAND...: the mean seconds of each command, in the
# order given, one a line. BENCH_PREPARE, when set, runs before every timing
# run. A command that fails ends the benchmark with its error output.
bench_means() {
    warm=$1 n=$2
    shift 2
    if [ -n "${BENCH_PREPARE:-}" ]; then
        set -- --prepare "$BENCH_PREPARE" "$@"
    fi
    hyperfine -N --style none --output=pipe --warmup "$warm" --runs "$n" \
        --export-json "$work/result.json" "$@" >/dev/null 2>"$work/hyperfine.err" || {
        cat "$work/hyperfine.err" >&2
        echo "bench: a timed command failed" >&2
        exit 1
    }
    python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]: print(r["mean"])' "$work/result.json"
}

# bench_report LABEL TOV-SECONDS PEER-SECONDS TARGET PEER-NAME: both times and
# the ratio, and whether the target is met.
bench_report() {
    python3 -c 'import sys
label, t, p, target = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
r = t / p
print("%-34s tov %8.2f ms  %-14s %8.2f ms  ratio %.2f (target <= %.2f) %s" % (label, t * 1e3,
      sys.argv[5], p * 1e3, r, target, "ok" if r <= target else "MISSED"))' "$@"
}

# bench_instructions COMMAND...: the instructions the command runs (callgrind
# counts them, whatever the machine's load).
bench_instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}

# bench_unique_name FILE: a last component that only one line of the
# tree-data FILE has (plain characters only), so that a run goes there at once.
bench_unique_name() {
    sed 's|.*/||' "$1" | LC_ALL=C sort | LC_ALL=C uniq -u |
        LC_ALL=C grep -E '^[A-Za-z0-9_.-]+$' | sed -n '1p'
}

# bench_small_home BIG: a home in $work/small whose tree-data file lists the
# first 500 directories of the tree-data file BIG, made for real under
# $work/tree, and a zoxide database of the same directories in $work/zoxide.
# Exports HOME and _ZO_DATA_DIR for them.
bench_small_home() {
    mkdir -p "$work/small" "$work/zoxide"
    head -n 500 "$1" | sed "s|^|$work/tree|" >"$work/small/treedata.tov"
    while IFS= read -r d; do mkdir -p "$d"; done <"$work/small/treedata.tov"
    sed "s/\$/|1|$(date +%s)/" "$work/small/treedata.tov" >"$work/z"
    export _ZO_DATA_DIR="$work/zoxide" HOME="$work/small"
    zoxide import "$work/z" >/dev/null
}
