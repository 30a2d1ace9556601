#!/bin/bash
# Opening a database in the real program (its window reopened at start, until the records are
# drawn) beside `sqlite3 DB 'select * from data_table' > /dev/null`, and the window's memory above
# the empty program: see open_bench.py. Needs Xvfb, openbox and sqlite3; bundles are made with
# cardexo-make-bundle (a bench build).
# Usage: bench/app/run_open_bench.sh BUILD_DIR [ROUNDS] [N...]   (default: 5 rounds, N 100000 1000000)
# VIEW=table measures the record table instead of the card form and its list; APPS="A B" runs
# those programs (a build before and after a change) in every round instead of BUILD_DIR's.
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=$(cd "${1:?usage: run_open_bench.sh BUILD_DIR [ROUNDS] [N...]}" && pwd)
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- 100000 1000000
work=$(mktemp -d /tmp/cardexo-open-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")

for n in "$@"; do
    bundle="$work/Bench$n.cardexo"
    "$build/bench/store/cardexo-make-bundle" "$bundle" "$n" >/dev/null
    apps=()
    for app in ${APPS:-$build/app/cardexo}; do apps+=(--app "$app"); done
    python3 "$here/open_bench.py" "${apps[@]}" --bundle "$bundle" \
        --rounds "$rounds" --view "${VIEW:-form}"
    rm -rf "$bundle"
done
