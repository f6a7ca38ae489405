#!/bin/sh
# run.sh - runs every built benchmark of a build tree (argument: its folder).
set -eu
dir=${1:-build/bench}
found=no
for b in "$dir"/bench_*; do
    [ -x "$b" ] || continue
    found=yes
    echo "== $(basename "$b")"
    "$b"
done
[ "$found" = yes ] || echo "no benchmarks built"
