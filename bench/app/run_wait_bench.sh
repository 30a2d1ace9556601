#!/bin/bash
# What a person waits for in the real program, from the click or key to the answer on screen,
# beside sqlite3 in the same rounds: see wait_bench.py. Needs Xvfb, openbox, xdotool and sqlite3;
# bundles are made with cardexo-make-bundle (a bench build).
# Usage: bench/app/run_wait_bench.sh BUILD_DIR [ROUNDS] [ROWS]
#   (ROWS: export,sort,search,sync,import,scroll,group,next; scroll, group and next run beside
#   BUILD_DIR's bench/record_views/bare_table_reference; import makes its own CSV)
# APPS="A B" runs those programs (a build before and after a change) in every round instead of
# BUILD_DIR's; SYNC_RECORDS (default 10000) sizes the sync row, IMPORT_RECORDS (default 100000)
# the import row; WAIT_BENCH_PROFILE=DIR records
# each timed span with perf into DIR (then the times are not the program's alone).
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=$(cd "${1:?usage: run_wait_bench.sh BUILD_DIR [ROUNDS] [ROWS]}" && pwd)
rounds=${2:-5}
rows=${3:-export,sort,search,sync}
apps=()
for app in ${APPS:-$build/app/cardexo}; do apps+=(--app "$app"); done
exec python3 "$(dirname "$0")/wait_bench.py" "${apps[@]}" \
    --maker "$build/bench/store/cardexo-make-bundle" \
    --bare "$build/bench/record_views/bare_table_reference" --rounds "$rounds" --rows "$rows" \
    --sync-records "${SYNC_RECORDS:-10000}" --import-records "${IMPORT_RECORDS:-100000}" \
    ${KEEP:+--keep "$KEEP"}
