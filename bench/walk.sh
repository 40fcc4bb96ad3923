#!/bin/sh
# The disk scan against find and fd on one generated tree: 100 000
# directories with files, links to directories and links to files. Prints the
# time of each and the ratios tov/find and tov/fd, and checks that the scan
# lists exactly the directories (and links to directories) that find lists.
#
# Usage: TOV=path/to/tov sh bench/walk.sh   (bench/run sets TOV)
# WALK_DIRS changes the number of directories, WALK_RUNS the runs per tool.
set -eu

tov=${TOV:-$(cd "$(dirname "$0")/.." && pwd)/build/tov}
dirs=${WALK_DIRS:-100000}
runs=${WALK_RUNS:-10}
[ -x "$tov" ] || { echo "walk: no tov binary at $tov (set TOV)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovwalk.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
root=$work/root
mkdir -p "$work/home" "$root"

# Breadth first with eight children per directory; every directory holds two
# files, every 25th a link to a directory elsewhere in the tree, every 40th a
# link to a file.
python3 - "$root" "$dirs" <<'EOF'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
made = [root]
queue = [root]
n = 1
while n < total:
    parent = queue.pop(0)
    for i in range(8):
        if n >= total:
            break
        d = os.path.join(parent, "d%d_%d" % (n, i))
        os.mkdir(d)
        made.append(d)
        queue.append(d)
        n += 1
for k, d in enumerate(made):
    for f in ("a.txt", "b.c"):
        with open(os.path.join(d, f), "w") as fh:
            fh.write("x")
    if k % 25 == 0 and k > 0:
        os.symlink(made[k // 2], os.path.join(d, "dirlink"))
    if k % 40 == 0:
        os.symlink(os.path.join(d, "a.txt"), os.path.join(d, "filelink"))
EOF

export HOME="$work/home"
scan() { "$tov" -S "$root" >/dev/null; }

# Same set as find: every directory and every link that names a directory.
scan
sort "$HOME/treedata.tov" >"$work/tov.sorted"
find "$root" \( -type d -o \( -type l -xtype d \) \) | sort >"$work/find.sorted"
if cmp -s "$work/tov.sorted" "$work/find.sorted"; then
    echo "walk: lines equal find's set ($(wc -l <"$work/find.sorted") entries)"
else
    echo "walk: MISMATCH against find:" >&2
    diff "$work/tov.sorted" "$work/find.sorted" | head -20 >&2
    exit 1
fi
dups=$(sort "$HOME/treedata.tov" | uniq -d | wc -l)
[ "$dups" -eq 0 ] || { echo "walk: $dups duplicate lines" >&2; exit 1; }

fd=$(command -v fdfind || command -v fd || true)

# Mean seconds of a command over the runs (hyperfine when there is one).
measure() {
    if command -v hyperfine >/dev/null 2>&1; then
        hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/h.json" "$1" >/dev/null 2>&1 ||
            hyperfine --warmup 2 --runs "$runs" --export-json "$work/h.json" "$1" >/dev/null
        python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/h.json"
    else
        python3 - "$runs" "$1" <<'EOF'
import subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2]
for _ in range(2):
    subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, check=True)
t = []
for _ in range(runs):
    s = time.perf_counter()
    subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, check=True)
    t.append(time.perf_counter() - s)
print("%.4f" % (sum(t) / len(t)))
EOF
    fi
}

t_tov=$(measure "$tov -S $root")
t_find=$(measure "find $root -type d")
echo "walk: tov -S        ${t_tov}s"
echo "walk: find -type d  ${t_find}s"
if [ -n "$fd" ]; then
    t_fd=$(measure "$fd -t d -u -j1 . $root")
    echo "walk: fd -t d -j1   ${t_fd}s"
fi
python3 - "$t_tov" "$t_find" "${t_fd:-}" <<'EOF'
import sys
tov, find = float(sys.argv[1]), float(sys.argv[2])
print("walk: ratio tov/find = %.2f" % (tov / find))
if sys.argv[3]:
    print("walk: ratio tov/fd   = %.2f" % (tov / float(sys.argv[3])))
EOF
