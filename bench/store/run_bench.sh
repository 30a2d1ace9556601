#!/bin/bash
# The store alone, open + load, beside the sqlite3 shell reading the same table (select * from
# data_table): medians of ROUNDS runs of whole processes (each round runs both), wall time and
# peak RSS from /usr/bin/time -v, and the load average before every round. No window: what a
# person waits for when the program reopens a database window is bench/app/run_open_bench.sh.
# Usage: bench/store/run_bench.sh BUILD_DIR [ROUNDS] [N...]   (default: 3 rounds, N 100000 1000000)
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_bench.sh BUILD_DIR [ROUNDS] [N...]}
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- 100000 1000000
work=$(mktemp -d /tmp/cardexo-load-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/../support/timing.sh"

for n in "$@"; do
    bundle="$work/Bench$n.cardexo"
    "$build/bench/store/cardexo-make-bundle" "$bundle" "$n" >/dev/null
    db="$bundle/database.db"
    size=$(stat -c %s "$db")
    cat "$db" >/dev/null # both read it from the page cache
    : >"$work/ours.txt"
    : >"$work/ref.txt"
    loads=""
    for ((i = 1; i <= rounds; i++)); do
        loads="$loads $(cut -d' ' -f1 /proc/loadavg)"
        timed "$work/ref.txt" sqlite3 "$db" "select * from data_table"
        timed "$work/ours.txt" "$build/bench/store/store_bench" "$bundle"
    done
    ours=$(cut -d' ' -f1 "$work/ours.txt" | median)
    ref=$(cut -d' ' -f1 "$work/ref.txt" | median)
    peak=$(cut -d' ' -f2 "$work/ours.txt" | median)
    refpeak=$(cut -d' ' -f2 "$work/ref.txt" | median)
    cpu=$(cut -d' ' -f3 "$work/ours.txt" | median)
    refcpu=$(cut -d' ' -f3 "$work/ref.txt" | median)
    awk -v r="$n" -v s="$size" -v o="$ours" -v f="$ref" -v p="$peak" -v q="$refpeak" \
        -v c="$cpu" -v d="$refcpu" -v l="$loads" -v m="$rounds" 'BEGIN {
        printf "store alone: open+load %d x 20, database.db %.1f MB: %.2f s  sqlite3 select * %.2f s  ratio %.2f (goal 1.3)  " \
               "CPU %.2f s / %.2f s = %.2f  " \
               "peak %.0f MiB = %.2f x file (goal 2.5; sqlite3 %.0f MiB)  median of %d, load%s\n",
               r, s / 1e6, o, f, o / f, c, d, c / d, p / 1024, p * 1024 / s, q / 1024, m, l }'
    echo "  runs (s KiB s): ours $(tr '\n' ' ' <"$work/ours.txt")| sqlite3 $(tr '\n' ' ' <"$work/ref.txt")"
done
