#!/bin/sh
# Builds the Debian package from a Release build, unpacks it into a scratch
# root and checks its contents: the binary (which must run), the manual page,
# the shell functions and the completions.
set -eu
cd "$(dirname "$0")/../.."
top=$(pwd)
dir=$top/build/package
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tov-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "package: $*" >&2
    exit 1
}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOV_TESTS=OFF -DTOV_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target tov >/dev/null
rm -f "$dir"/tov_*.deb
(cd "$dir" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
deb=
for f in "$dir"/tov_*.deb; do
    [ -f "$f" ] && deb=$f
done
[ -n "$deb" ] || fail "no .deb was built"
echo "built $(basename "$deb")"

dpkg-deb --info "$deb" >"$scratch/info" || fail "dpkg-deb cannot read $deb"
grep -q '^ Package: tov$' "$scratch/info" || fail "the control file does not name the package tov"
dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' | sort >"$scratch/list"
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"

for f in \
    /usr/bin/tov \
    /usr/share/man/man1/tov.1 \
    /usr/share/tov/tov.sh \
    /usr/share/tov/tov.fish \
    /usr/share/bash-completion/completions/tov \
    /usr/share/zsh/vendor-completions/_tov \
    /usr/share/fish/vendor_completions.d/tov.fish; do
    grep -qx "$f" "$scratch/list" || fail "$f is missing from the package"
    [ -f "$root$f" ] || fail "$f was not unpacked"
done
# Nothing may land outside /usr.
if grep -v '^/usr' "$scratch/list" | grep -v '^/$' | grep -q .; then
    fail "files outside /usr: $(grep -v '^/usr' "$scratch/list" | grep -v '^/$' | tr '\n' ' ')"
fi
[ -x "$root/usr/bin/tov" ] || fail "/usr/bin/tov is not executable"

# The unpacked binary runs, and its manual page formats cleanly.
HOME="$scratch" "$root/usr/bin/tov" -GN -V | head -n 1 | grep -q '^tov ' || fail "the packaged binary does not run"
if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -ww -z "$root/usr/share/man/man1/tov.1" 2>&1) || true
    [ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
fi
# The shell functions run the packaged binary, wherever PATH points.
grep -q "^_tov_program='/usr/bin/tov'\$" "$root/usr/share/tov/tov.sh" || fail "tov.sh does not name /usr/bin/tov"
grep -q "^set -g __tov_program '/usr/bin/tov'\$" "$root/usr/share/tov/tov.fish" || fail "tov.fish does not name /usr/bin/tov"
# The shell files parse in their shells.
sh -n "$root/usr/share/tov/tov.sh" || fail "tov.sh does not parse"
if command -v bash >/dev/null 2>&1; then
    bash -n "$root/usr/share/bash-completion/completions/tov" || fail "the bash completion does not parse"
fi
if command -v zsh >/dev/null 2>&1; then
    zsh -n "$root/usr/share/zsh/vendor-completions/_tov" || fail "the zsh completion does not parse"
fi
if command -v fish >/dev/null 2>&1; then
    fish --no-execute "$root/usr/share/fish/vendor_completions.d/tov.fish" ||
        fail "the fish completion does not parse"
    fish --no-execute "$root/usr/share/tov/tov.fish" || fail "tov.fish does not parse"
fi
# An installation under a home-style prefix: `man tov` finds the page through
# PATH, as it does after the install script.
if command -v man >/dev/null 2>&1; then
    cmake --install "$dir" --prefix "$scratch/local" >/dev/null || fail "cmake --install failed"
    page=$(env -u MANPATH PATH="$scratch/local/bin:/usr/bin:/bin" man -w tov 2>/dev/null) || true
    [ "$page" = "$scratch/local/share/man/man1/tov.1" ] || fail "man tov does not find the page (got '$page')"
fi
echo "package contents ok ($(grep -c . "$scratch/list") entries)"
