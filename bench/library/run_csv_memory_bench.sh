#!/bin/bash
# Peak memory of the CSV import against the file's size: the file read and its preview shown
# (the sheet open), and the whole import, each in a process of its own (peak RSS from
# /usr/bin/time -v), as a whole and above the idle process (the same program reading a file of
# one line, some 30 MiB). Files:
#   empty: EMPTY_MB megabytes of empty lines (each pair of line feeds one record of one cell);
#   text, mixed, independent: the files of run_csv_import_bench.sh, ROWS rows.
# Usage: run_csv_memory_bench.sh BUILD_DIR [EMPTY_MB] [ROWS]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_csv_memory_bench.sh BUILD_DIR [EMPTY_MB] [ROWS]}
empty_mb=${2:-300}
rows=${3:-100000}
bench=$(realpath "$build/bench/library/csv_import_bench")
work=$(mktemp -d /tmp/cardexo-csv-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/csv_bench_files.sh"
private_home

. "$(dirname "$0")/../support/timing.sh"

echo "a,b" >"$work/idle.csv"
: >"$work/r.txt"
timed "$work/r.txt" "$bench" "$work/idle.csv" --preview
idle=$(cut -d' ' -f2 "$work/r.txt")
echo "idle process (a file of one line): peak $((idle / 1024)) MiB"

report() { # WHAT FILE RESULTS
    local size
    size=$(stat -c %s "$2")
    awk -v w="$1" -v s="$size" -v i="$idle" '{printf "%-28s %8.1f MB  peak %7.0f MiB = %.2f x file, " \
        "above idle %7.0f MiB = %.2f x file (goal 2)  %.2f s\n",
        w, s / 1e6, $2 / 1024, $2 * 1024 / s, ($2 - i) / 1024, ($2 - i) * 1024 / s, $1}' "$3"
}

head -c $((empty_mb * 1000000)) /dev/zero | tr '\0' '\n' >"$work/empty.csv"
: >"$work/r.txt"
timed "$work/r.txt" "$bench" "$work/empty.csv" --preview
report "empty lines, preview" "$work/empty.csv" "$work/r.txt"
for kind in text mixed independent; do
    make_file "$kind" "$work/$kind.csv"
    : >"$work/r.txt"
    timed "$work/r.txt" "$bench" "$work/$kind.csv" --preview
    report "$kind, preview" "$work/$kind.csv" "$work/r.txt"
    : >"$work/r.txt"
    rm -rf "$work/Imported.cardexo"
    timed "$work/r.txt" "$bench" "$work/$kind.csv" "$work/Imported.cardexo" $(file_types "$kind")
    report "$kind, whole import" "$work/$kind.csv" "$work/r.txt"
done
