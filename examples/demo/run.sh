#!/bin/sh
# run.sh - runs a gateway cycle on the example node.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
"$top/build/quorvale" check "/config=$here/quorvale.cfg"
