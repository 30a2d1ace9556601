#!/usr/bin/env bash
# Runs the record-table benchmark on bundles of 100,000 and 20,000 generated records (N and M to
# change them), under the X server of $DISPLAY or, without one, its own Xvfb with openbox: both
# tables paint only in an exposed window. QT_QPA_PLATFORM=offscreen runs it without X.
# Extra arguments go to the bench (--no-yardstick leaves out the QTableView).
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
cd "$(dirname "$0")/../.."
cmake --build build --target record_table_bench cardexo-make-bundle >/dev/null
WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
./build/bench/store/cardexo-make-bundle "$WORK/Big.cardexo" "${N:-100000}" >/dev/null
./build/bench/store/cardexo-make-bundle "$WORK/Edit.cardexo" "${M:-20000}" >/dev/null
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ]; then
  exec 3<> "$WORK/display"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  while [ ! -s "$WORK/display" ]; do sleep 0.1; done
  export DISPLAY=":$(head -1 "$WORK/display")"
  openbox --sm-disable >/dev/null 2>&1 &
  PIDS+=($!)
  sleep 1
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb} ./build/bench/record_views/record_table_bench \
  "$WORK/Big.cardexo" "$WORK/Edit.cardexo" "$@"
