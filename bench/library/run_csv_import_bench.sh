#!/bin/bash
# Whole-process CSV import beside sqlite3 .import of the same file into a table of as many
# columns: medians of ROUNDS runs (each round runs both, one after the other), wall time, CPU
# time and peak RSS from /usr/bin/time -v, and the load average before every round. Files:
#   text:  the names, then cells of text as a CSV export writes them (quoted, with a comma);
#   mixed: names, texts, numbers, dates, times, check marks and choices, with the columns set
#          to those types as a user would in the sheet;
#   independent: 12 columns as other programs write them (CRLF, quotes here and there, empty
#          cells, texts with commas and quotes), with numbers, dates like 27/9/1962 and times
#          like 9:07 typed as such.
# Usage: run_csv_import_bench.sh BUILD_DIR [ROWS] [ROUNDS] [text|mixed|independent ...]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_csv_import_bench.sh BUILD_DIR [ROWS] [ROUNDS] [text|mixed|independent ...]}
rows=${2:-100000}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
[ $# -gt 0 ] || set -- text mixed independent
bench=$(realpath "$build/bench/library/csv_import_bench")
work=$(mktemp -d /tmp/cardexo-csv-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/csv_bench_files.sh"
private_home

. "$(dirname "$0")/../support/timing.sh"

for kind in "$@"; do
    width=$(file_columns "$kind")
    columns=$(seq -s, -f 'c%g' 1 "$width")
    csv="$work/$kind.csv"
    make_file "$kind" "$csv"
    size=$(stat -c %s "$csv")
    types=$(file_types "$kind")
    : >"$work/ours.txt"
    : >"$work/ref.txt"
    loads=""
    for ((i = 1; i <= rounds; i++)); do
        loads="$loads $(cut -d' ' -f1 /proc/loadavg)"
        rm -f "$work/ref.db"
        timed "$work/ref.txt" sqlite3 "$work/ref.db" "CREATE TABLE t($columns)" \
            ".import --csv --skip 1 '$csv' t"
        rm -rf "$work/Imported.cardexo"
        timed "$work/ours.txt" "$bench" "$csv" "$work/Imported.cardexo" $types
    done
    ours=$(cut -d' ' -f1 "$work/ours.txt" | median)
    ref=$(cut -d' ' -f1 "$work/ref.txt" | median)
    peak=$(cut -d' ' -f2 "$work/ours.txt" | median)
    refpeak=$(cut -d' ' -f2 "$work/ref.txt" | median)
    ourscpu=$(cut -d' ' -f3 "$work/ours.txt" | median)
    refcpu=$(cut -d' ' -f3 "$work/ref.txt" | median)
    awk -v k="$kind" -v r="$rows" -v w="$width" -v s="$size" -v o="$ours" -v f="$ref" -v p="$peak" \
        -v q="$refpeak" -v l="$loads" -v n="$rounds" -v oc="$ourscpu" -v fc="$refcpu" 'BEGIN {
        printf "CSV import %-5s %d x %d, %.1f MB: %.2f s  sqlite3 .import %.2f s  ratio %.2f (goal 2)  " \
               "CPU %.2f s / %.2f s = %.2f  peak %.0f MiB = %.2f x file (goal 2; sqlite3 %.0f MiB)  " \
               "median of %d, load%s\n",
               k, r, w, s / 1e6, o, f, o / f, oc, fc, oc / fc, p / 1024, p * 1024 / s, q / 1024, n, l }'
    echo "  runs (s KiB): ours $(tr '\n' ' ' <"$work/ours.txt")| sqlite3 $(tr '\n' ' ' <"$work/ref.txt")"
done
