#!/usr/bin/env bash
# Runs the record-table benchmark on bundles of 100,000 and 20,000 generated records.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target record_table_bench cardexo-make-bundle >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
./build/bench/store/cardexo-make-bundle "$WORK/Big.cardexo" 100000 >/dev/null
./build/bench/store/cardexo-make-bundle "$WORK/Edit.cardexo" 20000 >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ./build/bench/record_views/record_table_bench \
  "$WORK/Big.cardexo" "$WORK/Edit.cardexo"
