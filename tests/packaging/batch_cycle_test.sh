#!/bin/sh
# batch_cycle_test.sh - the order of the batch cycle and what its exit code
# says: programs that stand in for kerlo, quorvale and the toss hook note
# each call and end with the code a case gives them.
# Usage: batch_cycle_test.sh SOURCE_DIR
set -eu
cycle=$1/packaging/batch-cycle
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for prog in kerlo quorvale hook; do
    cat >"$work/bin/$prog" <<STUB
#!/bin/sh
echo "$prog \$*" >>"$work/calls"
code=\$(sed -n "s|^$prog \$* => ||p" "$work/codes")
exit \${code:-0}
STUB
    chmod +x "$work/bin/$prog"
done

# run CODES EXPECTED_EXIT EXPECTED_CALLS...
run() {
    printf '%s\n' "$1" | tr ';' '\n' >"$work/codes"
    case=$1
    want=$2
    shift 2
    : >"$work/calls"
    code=0
    PATH="$work/bin:$PATH" QUORVALE_TOSS_HOOK="$work/bin/hook" sh "$cycle" >/dev/null 2>&1 || code=$?
    [ "$code" = "$want" ] || { echo "batch_cycle_test: exit $code, not $want ($case)" >&2; exit 1; }
    printf '%s\n' "$@" | cmp -s - "$work/calls" ||
        { echo "batch_cycle_test: calls for '$case':" >&2; cat "$work/calls" >&2; exit 1; }
}

all="kerlo all /status;quorvale import /status;hook ;quorvale export /status;kerlo post /status"
full() { printf '%s\n' "$all" | tr ';' '\n'; }
IFS='
'
run "" 0 $(full)
run "quorvale import /status => 75" 75 $(full)
run "kerlo all /status => 3" 3 "kerlo all /status"
run "hook  => 1" 1 "kerlo all /status" "quorvale import /status" "hook "
echo "batch_cycle_test: cycle order and exit codes hold"
