#!/usr/bin/env bash
# Runs the card-form benchmark three times on the built "None" template.
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
cd "$(dirname "$0")/../.."
cmake --build build --target record_views_bench cardexo_templates >/dev/null
for run in 1 2 3; do
  echo "run $run"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ./build/bench/record_views/record_views_bench "build/app/db models/None.db" 30
done
