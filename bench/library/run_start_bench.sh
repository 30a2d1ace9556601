#!/bin/bash
# The program's start to its painted library window, beside a bare Qt main window with a menu bar
# (start_reference), both under their own Xvfb with openbox, as whole processes.
#
# Each run starts from a fresh home holding only the settings (no update check, every address a
# closed port on this computer) and an empty library; the time is from the start of the process
# to its first drawing of at least 300 × 300 pixels, as the X server reports it (first_paint), when
# the process is ended. One unmeasured run of each comes first, so that both find the same files
# in the page cache. Runs alternate: reference, program(s), reference, ..., each after a pause
# (SETTLE seconds, default 0.3) in which the display settles from the run before.
# Usage: run_start_bench.sh BUILD_DIR [ROUNDS] [APP...]; more programs (an older build's
# app/cardexo, say) run in turn in each round after the reference (use an even number of rounds
# for two programs).
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=$(cd "${1:?usage: run_start_bench.sh BUILD_DIR [ROUNDS] [APP...]}" && pwd)
rounds=${2:-7}
apps=("$build/app/cardexo" "${@:3}")
reference=$build/bench/library/start_reference
watch=$build/bench/support/first_paint
for tool in "$reference" "$watch" "${apps[@]}"; do
  [[ -x $tool ]] || { echo "missing $tool (build it with -DCARDEXO_BUILD_BENCH=ON)" >&2; exit 2; }
done
work=$(mktemp -d /tmp/cxstart-XXXXXX)
source "$(dirname "$0")/../support/timing.sh"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

env_clean=(env -i PATH="$PATH" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
           DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent)

# The display and its window manager.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 200; i++)); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(tr -d '\n' <"$work/display")
"${env_clean[@]}" DISPLAY="$DISPLAY" HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 200; i++)); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

# A fresh home for each run.
mkdir -p "$work/seed/.config/Tarsel"
# The scenarios' settings: no update check, every address a closed port on this computer.
PYTHONPATH="$(dirname "$0")/../../tests/e2e" python3 -c \
  'import cardexo_e2e, sys; sys.stdout.write(cardexo_e2e.SEED_SETTINGS)' \
  >"$work/seed/.config/Tarsel/Cardexo.ini"

# one NAME COMMAND...: one run from a fresh home; appends "ms cpu rss" to $work/NAME.
one() {
  local name=$1
  shift
  local home=$work/home
  rm -rf "$home"
  cp -a "$work/seed" "$home"
  mkdir -p "$home/.local/share" "$home/.cache" "$home/rt"
  chmod 700 "$home/rt"
  local line
  line=$(cd "$home" && "${env_clean[@]}" DISPLAY="$DISPLAY" HOME="$home" \
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/rt" \
    "$watch" 300 300 "$@" 2>>"$work/stderr.log")
  echo "$line" | awk '{print $2, $4, $6}' >>"$work/$name"
  # The ended process's windows are still being torn down by the X server and the window
  # manager: the next start would share the processor with that and pay for its place in line.
  sleep "${SETTLE:-0.3}"
}

names=(reference)
for ((a = 0; a < ${#apps[@]}; a++)); do names+=("app$a"); done
# The program right after the reference starts slower than the next one (it meets libraries the
# reference left cold), so the programs take turns in that place: round R starts with program R.
run_all() {
  one reference "$reference"
  local first=${1:-0} a
  for ((i = 0; i < ${#apps[@]}; i++)); do
    a=$(((first + i) % ${#apps[@]}))
    one "app$a" "${apps[$a]}"
  done
}
run_all # page cache
rm -f "$work/reference" "$work"/app*
for ((r = 0; r < rounds; r++)); do
  echo "round $((r + 1)) (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  run_all "$r"
done

echo
echo "reference: $reference"
for ((a = 0; a < ${#apps[@]}; a++)); do echo "app$a: ${apps[$a]}"; done
printf "%-10s %s\n" "" "first paint ms (each run) | median ms | median CPU s | median peak RSS MiB"
ref_ms=$(awk '{print $1}' "$work/reference" | median)
ref_cpu=$(awk '{print $2}' "$work/reference" | median)
for name in "${names[@]}"; do
  ms=$(awk '{print $1}' "$work/$name" | median)
  cpu=$(awk '{print $2}' "$work/$name" | median)
  rss=$(awk '{print $3 / 1024}' "$work/$name" | median)
  printf "%-10s %s | %s | %s | %.1f | ratio %.2f, CPU %.2f\n" "$name" \
    "$(awk '{printf "%s ", $1}' "$work/$name")" "$ms" "$cpu" "$rss" \
    "$(echo "$ms $ref_ms" | awk '{print $1 / $2}')" "$(echo "$cpu $ref_cpu" | awk '{print $1 / $2}')"
done
