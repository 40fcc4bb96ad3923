#!/bin/sh
# Builds tov (Release) and installs it under PREFIX (default ~/.local).
set -eu
cd "$(dirname "$0")/.."
PREFIX=${PREFIX:-$HOME/.local}
sh scripts/deps.sh
cmake -S . -B build/install -DCMAKE_BUILD_TYPE=Release -DTOV_TESTS=OFF -DTOV_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
cmake --build build/install -j "$(nproc 2>/dev/null || echo 2)"
cmake --install build/install >/dev/null
echo "tov installed in $PREFIX/bin/tov"
echo "Add this line to your shell start-up file (~/.bashrc, ~/.zshrc, ~/.kshrc):"
echo "    . \"$PREFIX/share/tov/tov.sh\""
echo "For fish, add to ~/.config/fish/config.fish:"
echo "    source \"$PREFIX/share/tov/tov.fish\""
