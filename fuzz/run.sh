#!/bin/sh
# Builds the fuzz targets with clang and runs each of them for SECONDS, several
# at a time. Exits non-zero when a target does not build or finds a crash, a
# leak, undefined behaviour, a broken invariant or a hang.
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# Environment: FUZZ_BUILD_DIR (default build/fuzz), FUZZ_JOBS (targets run at
# once, and compile jobs; default: the number of cores), FUZZ_WORK (corpora,
# logs and crash inputs; default $FUZZ_BUILD_DIR/work).
# The seed corpora in fuzz/corpus/TARGET are read, never written: what a run
# finds goes to $FUZZ_WORK/TARGET/corpus and is used again by the next run.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ "${1:-}" = --one ]; then
    # One target: --one TARGET SECONDS (run by the parallel loop below).
    t=$2
    secs=$3
    work=$FUZZ_WORK/$t
    mkdir -p "$work/corpus"
    mkdir -p "$here/corpus/$t"
    status=0
    "$FUZZ_BUILD_DIR/$t" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/" \
        "$work/corpus" "$here/corpus/$t" >"$work/log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/log" | tail -n 1)
    if [ "$status" -ne 0 ]; then
        echo "FAIL $t (status $status) after ${execs:-?} executions"
        grep -E 'ERROR|SUMMARY|invariant|Test unit written' "$work/log" | head -n 20 | sed 's/^/    /'
        exit 1
    fi
    echo "ok   $t: ${execs:-?} executions, ${cov:-no coverage line}, $(find "$work/corpus" -type f | wc -l) inputs in corpus"
    exit 0
fi

if [ $# -lt 1 ]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
secs=$1
shift

FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$root/build/fuzz}
FUZZ_WORK=${FUZZ_WORK:-$FUZZ_BUILD_DIR/work}
export FUZZ_BUILD_DIR FUZZ_WORK

# A build directory configured from fuzz/ alone (the former layout) is
# configured afresh from the top.
if grep -q '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$' "$FUZZ_BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    rm -rf "$FUZZ_BUILD_DIR/CMakeCache.txt" "$FUZZ_BUILD_DIR/CMakeFiles"
fi
CC=${CC_FUZZ:-clang} CXX=${CXX_FUZZ:-clang++} cmake -S "$root" -B "$FUZZ_BUILD_DIR" \
    -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOV_FUZZ=ON -DTOV_TESTS=OFF -DTOV_BENCH=OFF >/dev/null
cores=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_JOBS:-$cores}
cmake --build "$FUZZ_BUILD_DIR" -j "$jobs" --target fuzz_all

if [ $# -eq 0 ]; then
    set --
    for src in "$here"/fuzz_*.cpp; do
        set -- "$@" "$(basename "$src" .cpp)"
    done
fi
[ "$jobs" -gt $# ] && jobs=$#
echo "== fuzzing $# targets for $secs s each, $jobs at a time"

mkdir -p "$FUZZ_WORK"
results=$FUZZ_WORK/results.$$
status=0
printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh "$here/run.sh" --one {} "$secs" >"$results" || status=1
cat "$results"
failed=$(grep -c '^FAIL' "$results" || true)
passed=$(grep -c '^ok' "$results" || true)
rm -f "$results"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
