#!/bin/sh
# layering_check.sh - every project include under src/ points downward:
# common <- mime <- ftn <- frame <- lists <- import, export <- app; the fetcher
# stands on common alone.  Prints each wrong-way include and fails.
# Argument: the src/ folder.
set -u
src=${1:?usage: layering_check.sh SRC}
allowed() {
    case $1 in
    common) echo "common" ;;
    mime) echo "common mime" ;;
    ftn) echo "common mime ftn" ;;
    frame) echo "common mime ftn frame" ;;
    lists) echo "common mime ftn frame lists" ;;
    import) echo "common mime ftn frame lists import" ;;
    export) echo "common mime ftn frame lists export" ;;
    app) echo "common mime ftn frame lists import export app" ;;
    fetcher) echo "common fetcher" ;;
    *) echo "" ;;
    esac
}
bad=0
for dir in "$src"/*/; do
    sub=$(basename "$dir")
    ok=$(allowed "$sub")
    if [ -z "$ok" ]; then
        echo "unknown subsystem folder: $sub"
        bad=1
        continue
    fi
    for f in "$dir"*; do
        grep -o '^#include "[a-z_]*/' "$f" | sed 's/#include "//; s|/$||' | while read -r to; do
            case " $ok " in
            *" $to "*) ;;
            *) echo "$f includes $to/"; exit 1 ;;
            esac
        done || bad=1
    done
done
[ $bad -eq 0 ] && echo "layering: every include points downward"
exit $bad
