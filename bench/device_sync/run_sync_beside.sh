#!/bin/bash
# The two-sided sync of 10,000 records with 200 pictures (device_sync_merge_bench) of two builds,
# taken in turns in one sitting so that both meet the same machine load: BUILD_DIR is this tree's
# build, OTHER_BUILD_DIR another's (today's main). The order alternates each round. Prints each
# run's whole-sync figures (each the best of the bench's own runs), then per build the median and
# the spread, and the median of the per-round ratios; the copy journal and the proofs may add at
# most 5%.
# Usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]
set -euo pipefail
this=${1:?usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]}
other=${2:?usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]}
rounds=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
bench=bench/device_sync/device_sync_merge_bench
out=$(mktemp -d /tmp/cardexo-sync-beside-XXXXXX)
trap 'rm -rf "$out"' EXIT
for kind in ftp cloud; do
  : > "$out/this-$kind"; : > "$out/other-$kind"; : > "$out/ratio-$kind"
done
for round in $(seq "$rounds"); do
  order="this other"; [ $((round % 2)) -eq 0 ] && order="other this"
  for side in $order; do
    dir=$this; [ "$side" = other ] && dir=$other
    run=$("$dir/$bench" || true) # its own exit status is the merge goal
    ftp=$(sed -n 's/^  whole sync over FTP *\([0-9.]*\) s$/\1/p' <<<"$run")
    cloud=$(sed -n 's/^  whole sync with the cloud-drive sync folder *\([0-9.]*\) s$/\1/p' <<<"$run")
    echo "round $round $side: FTP $ftp s, cloud folder $cloud s"
    echo "$ftp" >> "$out/$side-ftp"
    echo "$cloud" >> "$out/$side-cloud"
  done
  for kind in ftp cloud; do
    echo "$(tail -1 "$out/this-$kind") $(tail -1 "$out/other-$kind")" |
      awk '{ printf "%.4f\n", $1 / $2 }' >> "$out/ratio-$kind"
  done
done
for kind in ftp cloud; do
  "$here/median_spread.sh" "$out/this-$kind" "$out/other-$kind" "$out/ratio-$kind" "$kind: "
done
