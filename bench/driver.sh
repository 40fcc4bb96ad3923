#!/bin/sh
# The whole tool on the command line: a search of the 1M-line tree-data file
# for one name and for '*' (a million matches, de-duplicated, sorted and
# printed), against grep and sort on the same file, and the start-up of a run
# on a 500-line file against zoxide answering from a database of the same
# directories. Prints each mean and the ratios tov/peer.
#
# Usage: TOV=path/to/tov sh bench/driver.sh   (bench/run sets TOV)
# DRIVER_RUNS changes the runs per command of the big file.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tov=${TOV:-$(dirname "$here")/build/tov}
runs=${DRIVER_RUNS:-10}
big=$here/out/treedata-1m.tov
[ -x "$tov" ] || { echo "driver: no tov binary at $tov (set TOV)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "driver: hyperfine is not installed" >&2; exit 1; }
[ -f "$big" ] || python3 "$here/gen_treedata.py" "$big"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovdriver.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
. "$here/lib.sh"
mkdir -p "$work/big" "$work/small" "$work/zoxide" "$work/tree"



# --- the 1M-line file ---------------------------------------------------
ln -s "$big" "$work/big/treedata.tov"
export HOME="$work/big"
unset TOVHOME TOVSTACKFILE TOVSCAN TOVEXCLUDE TOVBAN TOVFILTER TOVUSERSHOME || true

set -- $(bench_means 2 "$runs" "$tov -od src" "env LC_ALL=C grep -c -i -E /src[^/]*\$ $big")
bench_report "plain name (-od src)" "$1" "$2" 1.5 grep
set -- $(bench_means 1 "$runs" "$tov -od *" "env LC_ALL=C sort --parallel=1 $big")
bench_report "every entry (-od '*')" "$1" "$2" 1.5 sort

# --- start-up on 500 directories -----------------------------------------
bench_small_home "$big"
# A name that only one directory has, so that the run goes there at once
# (a name of several directories would end at the list, which is not timed).
name=$(bench_unique_name "$work/small/treedata.tov")
[ -n "$name" ] || { echo "driver: no directory name occurs once" >&2; exit 1; }
zoxide query "$name" >/dev/null || { echo "driver: zoxide does not know $name" >&2; exit 1; }

set -- $(bench_means 20 300 "$tov -od $name" "zoxide query $name")
bench_report "start-up (-od NAME, 500)" "$1" "$2" 1.0 zoxide
set -- $(bench_means 20 300 "$tov -q $name" "zoxide query $name")
bench_report "start-up (go to NAME, 500)" "$1" "$2" 1.0 zoxide

# Instructions do not depend on the machine's load: callgrind counts them.
if command -v valgrind >/dev/null; then
    t=$(bench_instructions "$tov" -od "$name")
    z=$(bench_instructions zoxide query "$name")
    python3 -c 'import sys
t, z = int(sys.argv[1]), int(sys.argv[2])
print("%-28s tov %9d instr  zoxide %9d instr  ratio %.2f" % ("start-up instructions", t, z, t / z))' "$t" "$z"
fi
