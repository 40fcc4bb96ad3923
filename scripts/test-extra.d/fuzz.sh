#!/bin/sh
# Runs every fuzz target for a short while (20 s each, in parallel on the
# available cores); fails on any crash, leak, undefined behaviour or broken
# invariant.
set -eu
cd "$(dirname "$0")/../.."
exec sh fuzz/run.sh "${TOV_FUZZ_SECONDS:-20}"
