#!/bin/bash
# Makes a library of N databases (default 200) in a temporary home and measures the main window's
# first paint over it, a few times. Usage: run_bench.sh BUILD_DIR [N] [ROUNDS]
set -euo pipefail
build=${1:?usage: run_bench.sh BUILD_DIR [N] [ROUNDS]}
count=${2:-200}
rounds=${3:-3}
bench="$build/bench/library/library_bench"
home=$(mktemp -d /tmp/cardexo-library-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.runtime"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$bench" make "$count"
for ((i = 0; i < rounds; i++)); do
  "$bench" measure
done
