#!/bin/bash
# One backup on this computer of a library of about 1 GiB (device_sync_library_backup_bench) by two
# builds, in turns in one sitting on one prepared library: BUILD_DIR is this tree's build,
# OTHER_BUILD_DIR another's (today's main). The order alternates each round, and every run first
# reads the library through, so both meet the same warm page cache. Prints each run, then per build
# the median, the spread (lowest to highest) and the median of the per-round ratios, of the whole
# backup's time and of its processor time (the flush to disk also waits for every other writer of
# the file system, so on a busy machine the processor time is the steadier figure). One uncounted
# run of each build comes first.
# Usage: run_library_backup_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
this=${1:?usage: run_library_backup_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]}
other=${2:?usage: run_library_backup_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]}
rounds=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
bench=bench/device_sync/device_sync_library_backup_bench
home=$(mktemp -d /tmp/cardexo-library-backup-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.runtime" TMPDIR="$home/tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$this/$bench" prepare
"$this/$bench" run > /dev/null
"$other/$bench" run > /dev/null
for figure in times cpu; do
  : > "$home/this.$figure"; : > "$home/other.$figure"; : > "$home/ratio.$figure"
done
for round in $(seq "$rounds"); do
  order="this other"; [ $((round % 2)) -eq 0 ] && order="other this"
  for side in $order; do
    dir=$this; [ "$side" = other ] && dir=$other
    out=$("$dir/$bench" run)
    echo "round $round $side: $out"
    sed -n 's/.*: \([0-9.]*\) s, processor .*$/\1/p' <<<"$out" >> "$home/$side.times"
    sed -n 's/.*, processor \([0-9.]*\) s$/\1/p' <<<"$out" >> "$home/$side.cpu"
  done
  for figure in times cpu; do
    echo "$(tail -1 "$home/this.$figure") $(tail -1 "$home/other.$figure")" |
      awk '{ printf "%.4f\n", $1 / $2 }' >> "$home/ratio.$figure"
  done
done
"$here/median_spread.sh" "$home/this.times" "$home/other.times" "$home/ratio.times" "time: "
"$here/median_spread.sh" "$home/this.cpu" "$home/other.cpu" "$home/ratio.cpu" "processor: "
