#!/usr/bin/env bash
# The printing figures: a PDF of 200 records of a 20-field database with pictures, of 50 records
# with full-size picture pages, the preview's refresh after one option change, and the table's
# print panel and print for 100,000 records.
# Usage: bench/use/output/run_bench.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/../../support/pinned.sh"
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/store/cardexo-make-bundle" "$work/B200.cardexo" 200
"$build/bench/store/cardexo-make-bundle" "$work/B50.cardexo" 50
"$build/bench/use/output/use_output_bench" pdf200 "$work/B200.cardexo" "$work"
"$build/bench/use/output/use_output_bench" fullsize50 "$work/B50.cardexo" "$work"
"$build/bench/use/output/use_output_bench" preview "$work/B200.cardexo" "$work"
# The table of 100,000 records: the panel, printing under its progress, memory given back.
"$build/bench/store/cardexo-make-bundle" "$work/B100k.cardexo" 100000
"$build/bench/use/output/use_output_bench" table "$work/B100k.cardexo" "$work"
pdfinfo "$work/pdf200.pdf" | grep Pages || true
pdfinfo "$work/fullsize50.pdf" | grep Pages || true
