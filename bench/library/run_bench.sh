#!/bin/bash
# Makes a library of N databases (default 200) in a temporary home and measures the main window's
# first paint over it, a few times: each round once with an empty tile cache (a first start) and
# once with the cache the first run filled, each as a whole process (wall seconds, peak KiB); the
# bench's own times count from the start of its process.
# Usage: run_bench.sh BUILD_DIR [N] [ROUNDS] [BENCH...]; more bench binaries (an older build's,
# say) run in turn in each round over the same library, the build's own first.
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_bench.sh BUILD_DIR [N] [ROUNDS] [BENCH...]}
count=${2:-200}
rounds=${3:-3}
benches=("$build/bench/library/library_bench" "${@:4}")
home=$(mktemp -d /tmp/cardexo-library-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.runtime"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"${benches[0]}" make "$count"
for ((i = 0; i < rounds; i++)); do
  echo "round $((i + 1)) (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  for bench in "${benches[@]}"; do
    for cache in empty filled; do
      [[ $cache == empty ]] && rm -rf "$XDG_CACHE_HOME/Tarsel"
      echo "  $bench, $cache cache:"
      # The bench's times count from here, the start of its process.
      CARDEXO_BENCH_STARTED=${EPOCHREALTIME/,/.} \
        /usr/bin/time -f "    whole process %e s, peak %M KiB" "$bench" measure 2>&1 |
        grep -v "This plugin does not support" | sed 's/^databases/    databases/'
    done
  done
done
