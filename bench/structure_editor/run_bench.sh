#!/usr/bin/env bash
# Makes bundles of 10,000 and 50,000 records and runs the Define Fields benchmark three times.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target structure_editor_bench cardexo-make-bundle >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/bench/store/cardexo-make-bundle "$work/Ten.cardexo" 10000 >/dev/null
./build/bench/store/cardexo-make-bundle "$work/Fifty.cardexo" 50000 >/dev/null
for run in 1 2 3; do
  echo "run $run"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    ./build/bench/structure_editor/structure_editor_bench "$work/Ten.cardexo" "$work/Fifty.cardexo"
done
