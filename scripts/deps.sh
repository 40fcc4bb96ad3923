#!/bin/sh
# Installs the Debian packages that building (and, with "test", testing, or
# with "bench", the benchmarks and their peers) needs, when they are missing. Uses apt-get as root, or through sudo when available.
set -eu
want="cmake g++ make libncurses-dev libutf8proc-dev"
if [ "${1:-}" = test ]; then
    want="$want libgtest-dev tmux bash dash zsh ksh mksh fish shellcheck util-linux locales clang libclang-rt-14-dev"
elif [ "${1:-}" = bench ]; then
    want="$want python3 hyperfine zoxide fd-find tree findutils time"
fi
missing=""
for p in $want; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "tov: please install:$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing </dev/null
