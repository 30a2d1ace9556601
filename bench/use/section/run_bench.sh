#!/bin/sh
# Use section benchmark on a bundle of 100,000 records x 20 fields.
# Usage: bench/use/section/run_bench.sh BUILD_DIR [N]
. "$(dirname "$0")/../../support/pinned.sh"
set -e
BUILD=${1:?build folder}
N=${2:-100000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME"
B="$WORK/Bench.cardexo"
"$BUILD/bench/store/cardexo-make-bundle" "$B" "$N" >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/use/section/use_bench" "$B"
