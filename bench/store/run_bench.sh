#!/bin/sh
# Store load benchmark: openDB + loadDbData beside the sqlite3 shell reading the same table.
# Usage: bench/store/run_bench.sh BUILD_DIR [N...]   (default N: 10000 100000)
set -e
BUILD=${1:?build folder}
shift
[ $# -gt 0 ] || set -- 10000 100000
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for N in "$@"; do
    B="$WORK/Bench$N.cardexo"
    "$BUILD/bench/store/cardexo-make-bundle" "$B" "$N" >/dev/null
    echo "== N=$N, database.db $(du -k "$B/database.db" | cut -f1) KiB"
    for i in 1 2 3; do
        /usr/bin/time -f "sqlite3 select *: %e s, peak RSS %M KiB" \
            sqlite3 "$B/database.db" "select * from data_table" >/dev/null
    done
    for i in 1 2 3; do
        /usr/bin/time -f "store_bench (whole process): %e s, peak RSS %M KiB" \
            "$BUILD/bench/store/store_bench" "$B"
    done
done
