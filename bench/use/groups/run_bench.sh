#!/bin/sh
# Group commands benchmark on a bundle of 100,000 records, then the switch to a plain group of
# 5,000 members among 10,000, 100,000 and 1,000,000 records.
# Usage: bench/use/groups/run_bench.sh BUILD_DIR [N]   (default N: 100000)
. "$(dirname "$0")/../../support/pinned.sh"
set -e
BUILD=${1:?build folder}
N=${2:-100000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bench/store/cardexo-make-bundle" "$WORK/Bench.cardexo" "$N" >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bench/use/groups/use_groups_bench" "$WORK/Bench.cardexo" 5
for SIZE in 10000 100000 1000000; do
    rm -rf "$WORK/Bench.cardexo"
    "$BUILD/bench/store/cardexo-make-bundle" "$WORK/Bench.cardexo" "$SIZE" >/dev/null
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/use/groups/use_groups_bench" "$WORK/Bench.cardexo" 3 switch
done
