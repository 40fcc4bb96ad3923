#!/bin/sh
# Tab completion of the directory argument on the 1M-line tree-data file:
# the bash completion function (which runs "tov --complete WORD") against a
# hand-made completion with grep and sort on the same file. Prints the means,
# the ratio and the absolute time against the 150 ms a Tab may take, and the
# one-letter word (the most names) against the two-letter one.
#
# Usage: TOV=path/to/tov sh bench/completion.sh   (bench/run sets TOV)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
tov=${TOV:-$top/build/tov}
runs=${COMPLETION_RUNS:-10}
big=$here/out/treedata-1m.tov
[ -x "$tov" ] || { echo "completion: no tov binary at $tov (set TOV)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "completion: hyperfine is not installed" >&2; exit 1; }
[ -f "$big" ] || python3 "$here/gen_treedata.py" "$big"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovcompletion.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
. "$here/lib.sh"
mkdir -p "$work/home" "$work/bin"
ln -s "$big" "$work/home/treedata.tov"
ln -s "$tov" "$work/bin/tov"
export HOME="$work/home" PATH="$work/bin:$PATH"
unset TOVHOME TOVSTACKFILE TOVSCAN TOVEXCLUDE TOVBAN TOVFILTER TOVUSERSHOME || true

cat >"$work/complete.bash" <<EOS
. "$top/completion/tov.bash"
COMP_WORDS=(tov "\$1"); COMP_CWORD=1; COMP_LINE="tov \$1"; COMP_POINT=\${#COMP_LINE}
_tov
printf '%s\n' "\${COMPREPLY[@]}"
EOS
cat >"$work/peer.sh" <<'EOS'
LC_ALL=C grep -i -o "/$1[^/]*\$" "$2" | LC_ALL=C sort -u
EOS


for word in usr/cl clients src sr s; do
    n=$(bash "$work/complete.bash" "$word" | grep -c . || true)
    # shellcheck disable=SC2046 # two means, split on purpose
    set -- $(bench_means 2 "$runs" "bash --norc $work/complete.bash $word" "sh $work/peer.sh ${word##*/} $big")
    python3 -c 'import sys
w, n, t, p = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print("%-10s %6d names  tov %7.1f ms  grep|sort %7.1f ms  ratio %.2f  %s" % (w, n, t * 1e3,
      p * 1e3, t / p, "within 150 ms" if t < 0.150 else "over 150 ms"))' "$word" "$n" "$1" "$2"
done
# One letter against two, in the same run.
# shellcheck disable=SC2046 # two means, split on purpose
set -- $(bench_means 2 "$runs" "bash --norc $work/complete.bash s" "bash --norc $work/complete.bash sr")
python3 -c 'import sys
one, two = float(sys.argv[1]), float(sys.argv[2])
print("s against sr: %.1f ms / %.1f ms = %.2f" % (one * 1e3, two * 1e3, one / two))' "$1" "$2"
