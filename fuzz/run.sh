#!/bin/sh
# run.sh - runs every fuzz target of a libFuzzer build tree for a number
# of seconds each on its saved corpus (fuzz/corpus/<name>).  New inputs go
# to <build>/corpus/<name>, so the source tree stays as it is; an input
# that crashes a target is left as crash-* in the current folder and the
# run ends with exit status 1.
# Usage: run.sh BUILD_DIR SECONDS
set -u
build=${1:?usage: run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run.sh BUILD_DIR SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
status=0
found=no
for target in "$build"/*_fuzz; do
    [ -x "$target" ] || continue
    found=yes
    name=$(basename "$target")
    corpus=${name%_fuzz}
    mkdir -p "$build/corpus/$corpus"
    echo "== $name ($seconds s)"
    if ! "$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$build/corpus/$corpus" "$here/corpus/$corpus" 2>"$build/$name.log"; then
        echo "$name FAILED (see $build/$name.log)"
        status=1
    fi
    grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$build/$name.log" || true
done
[ "$found" = yes ] || { echo "no fuzz targets built in $build"; exit 1; }
exit $status
