#!/bin/sh
# The candidate scan over a generated 1 000 000-line tree-data file, against
# grep on the same file, measured in the same run:
#   - a plain name ('src')  vs  LC_ALL=C grep -c -i -E '/src[^/]*$'
#   - the pattern '*'       vs  grep -c ''   (every line kept and de-duplicated)
# hyperfine runs with --output=pipe: GNU grep stops at its first match when
# its output is /dev/null.
#
# Usage: sh bench/scan.sh   (bench/run sets TOV_BENCH_BUILD)
# SCAN_LINES changes the size of the file, SCAN_RUNS the runs per command.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${TOV_BENCH_BUILD:-$(dirname "$here")/build/bench}
scan=$build/bench/bench_scan
lines=${SCAN_LINES:-1000000}
runs=${SCAN_RUNS:-15}
[ -x "$scan" ] || { echo "scan: no bench_scan at $scan (set TOV_BENCH_BUILD)" >&2; exit 1; }
command -v hyperfine >/dev/null 2>&1 || { echo "scan: hyperfine is needed" >&2; exit 1; }

mkdir -p "$here/out"
tree=$here/out/treedata-$lines.tov
[ -s "$tree" ] || python3 "$here/gen_treedata.py" "$tree" "$lines"
json=$here/out/scan.json

# The scans must find what grep counts.
echo "scan: $(wc -l <"$tree") lines; src: $("$scan" src "$tree"); *: $("$scan" '*' "$tree")"

hyperfine --warmup 3 --runs "$runs" --output=pipe --export-json "$json" \
    -n "tov-scan src" "'$scan' src '$tree'" \
    -n "grep -i -E /src" "LC_ALL=C grep -c -i -E '/src[^/]*\$' '$tree'" \
    -n "tov-scan *" "'$scan' '*' '$tree'" \
    -n "grep -c ''" "grep -c '' '$tree'" >/dev/null

python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
def t(name):
    return r[name]["mean"]
for name in r:
    print("scan: %-16s %7.1f ms" % (name, 1000 * t(name)))
print("scan: ratio plain name / grep -i -E = %.2f  (target <= 1.5)"
      % (t("tov-scan src") / t("grep -i -E /src")))
print("scan: ratio '*' / grep -c ''        = %.2f  (target <= 3)"
      % (t("tov-scan *") / t("grep -c ''")))
PY
