#!/usr/bin/env bash
# Makes bundles of 10,000 and 50,000 records and runs the Define Fields benchmark three times, in a
# temporary HOME. Usage: run_bench.sh [BENCH...] [-- ARGS]: several bench binaries (an older
# build's, say) run in turn in each round, over the same bundles; ARGS go to each (`open800`).
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
cd "$(dirname "$0")/../.."
benches=()
while (($#)) && [[ $1 != -- ]]; do benches+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
if ((${#benches[@]} == 0)); then
  cmake --build build --target structure_editor_bench cardexo-make-bundle >/dev/null
  benches=(./build/bench/structure_editor/structure_editor_bench)
fi
work=$(mktemp -d /tmp/cardexo-structure-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/.runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
./build/bench/store/cardexo-make-bundle "$work/Ten.cardexo" 10000 >/dev/null
./build/bench/store/cardexo-make-bundle "$work/Fifty.cardexo" 50000 >/dev/null
for run in 1 2 3; do
  echo "run $run (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  for bench in "${benches[@]}"; do
    echo "  $bench"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$work/Ten.cardexo" "$work/Fifty.cardexo" "$@"
  done
done
