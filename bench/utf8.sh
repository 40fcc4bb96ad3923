#!/bin/sh
# Matching under a UTF-8 locale, over the generated 1 000 000-line tree-data
# file (its names include accented Latin, Greek, Cyrillic and CJK ones, some
# decomposed), measured in the same run:
#   - the candidate scan for an ASCII name ('src')  vs  LC_ALL=C grep -c -i -E '/src[^/]*$'
#   - for a name with non-ASCII letters ('résumé')  vs  LC_ALL=C.UTF-8 grep -c -i -E
#     with the same name
#   - each of them with -I                          vs  the same scan without -I
#   - the ASCII name                                vs  the same scan in the C locale
#   - start-up (tov -od NAME on 500 lines)          vs  zoxide query NAME
# Every scan ignores case, as the tool does by default.
#
# Usage: sh bench/utf8.sh   (bench/run sets TOV_BENCH_BUILD and TOV)
# UTF8_RUNS changes the runs per command.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${TOV_BENCH_BUILD:-$(dirname "$here")/build/bench}
scan=$build/bench/bench_scan
tov=${TOV:-$build/tov}
runs=${UTF8_RUNS:-15}
[ -x "$scan" ] || { echo "utf8: no bench_scan at $scan (set TOV_BENCH_BUILD)" >&2; exit 1; }
[ -x "$tov" ] || { echo "utf8: no tov binary at $tov (set TOV)" >&2; exit 1; }
command -v hyperfine >/dev/null 2>&1 || { echo "utf8: hyperfine is needed" >&2; exit 1; }
command -v zoxide >/dev/null 2>&1 || { echo "utf8: zoxide is needed" >&2; exit 1; }
export LC_ALL=C.UTF-8

mkdir -p "$here/out"
big=$here/out/treedata-1m.tov
# A file written before the generator made non-ASCII names is made again.
if ! grep -q 'Документы' "$big" 2>/dev/null; then
    python3 "$here/gen_treedata.py" "$big" 1000000
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tovutf8.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
. "$here/lib.sh"
json=$work/result.json



echo "utf8: $(wc -l <"$big") lines, $(LC_ALL=C grep -c '[^ -~]' "$big") with non-ASCII bytes"
echo "utf8: src: $("$scan" src "$big" -i); résumé: $("$scan" résumé "$big" -i);" \
    "-I resume: $("$scan" resume "$big" -i -I)"

set -- $(bench_means 3 "$runs" "$scan src $big -i" "env LC_ALL=C grep -c -i -E /src[^/]*\$ $big" \
    "$scan src $big -i -I" "env LC_ALL=C $scan src $big -i")
bench_report "utf8: ASCII name (src)" "$1" "$2" 0.5 "grep C"
bench_report "utf8: ASCII name with -I" "$3" "$1" 2.0 "without -I"
bench_report "utf8: ASCII name, against C locale" "$1" "$4" 1.25 "tov C"

set -- $(bench_means 3 "$runs" "$scan résumé $big -i" "grep -c -i -E /résumé[^/]*\$ $big" \
    "$scan résumé $big -i -I")
bench_report "utf8: non-ASCII name (résumé)" "$1" "$2" 0.5 "grep C.UTF-8"
bench_report "utf8: non-ASCII name with -I" "$3" "$1" 2.0 "without -I"

# Start-up: a search of 500 real directories, against zoxide answering from
# a database of the same directories.
bench_small_home "$big"
unset TOVHOME TOVSTACKFILE TOVSCAN TOVEXCLUDE TOVBAN TOVFILTER TOVUSERSHOME || true
name=$(sed -n '250s|.*/||p' "$work/small/treedata.tov")
set -- $(bench_means 20 300 "$tov -od $name" "zoxide query $name")
bench_report "utf8: start-up (-od NAME, 500)" "$1" "$2" 1.0 zoxide
