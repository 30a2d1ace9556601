#!/bin/sh
# Select all and a group switch with all selected, on bundles of 100,000 and 1,000,000 records.
# Usage: bench/use/section/run_select_all_bench.sh BUILD_DIR [SIZES]
. "$(dirname "$0")/../../support/pinned.sh"
set -e
BUILD=${1:?build folder}
SIZES=${2:-100000 1000000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for SIZE in $SIZES; do
    rm -rf "$WORK/Bench.cardexo"
    "$BUILD/bench/store/cardexo-make-bundle" "$WORK/Bench.cardexo" "$SIZE" >/dev/null
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
        "$BUILD/bench/use/section/select_all_bench" "$WORK/Bench.cardexo" 3
done
