#!/bin/bash
# CSV and bundle transfers beside their yardsticks, in a temporary home: ROUNDS samples of each
# step in one process, the order swapped every round, the step's inputs dropped from the page
# cache before each sample (or with `warm` read through once).
# Usage: run_transfers_bench.sh BUILD_DIR [RECORDS] [PICTURE_MB] [ROUNDS] [warm]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_transfers_bench.sh BUILD_DIR [RECORDS] [PICTURE_MB] [ROUNDS] [warm]}
home=$(mktemp -d /tmp/cardexo-transfers-home-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/.runtime" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/library/library_transfers_bench" "${2:-100000}" "${3:-200}" "${4:-5}" ${5:+"$5"}
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
