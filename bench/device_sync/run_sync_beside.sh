#!/bin/bash
# The two-sided sync of RECORDS records (default 10,000) with 200 pictures
# (device_sync_merge_bench) of two builds, taken in turns in one sitting so that both meet the
# same machine load: BUILD_DIR is this tree's build, OTHER_BUILD_DIR another's (today's main).
# The order alternates each round. Prints each run's whole-sync figures and its merge step over
# the bench's reference (each the best of the bench's own runs), then per build the median and
# the spread, and the median of the per-round ratios; the copy journal and the proofs may add at
# most 5%, and the merge step stays within 2× of its reference. The merge step is also given in
# seconds, wall and processor, and its processor time over the reference's (steadier on a busy
# machine). A build whose bench says what its sync spent on the base (reading it, collecting and
# writing the next one, telling unchanged copies) has those figures given too, per sync kind.
# Usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS] [RECORDS]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
this=${1:?usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS] [RECORDS]}
other=${2:?usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS] [RECORDS]}
rounds=${3:-10}
records=${4:-10000}
here=$(cd "$(dirname "$0")" && pwd)
bench=bench/device_sync/device_sync_merge_bench
out=$(mktemp -d /tmp/cardexo-sync-beside-XXXXXX)
trap 'rm -rf "$out"' EXIT
kinds="ftp cloud merge mergecpu mergewall mergeproc"
for kind in $kinds; do
  : > "$out/this-$kind"; : > "$out/other-$kind"; : > "$out/ratio-$kind"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  order="this other"; [ $((round % 2)) -eq 0 ] && order="other this"
  for side in $order; do
    dir=$this; [ "$side" = other ] && dir=$other
    run=$("$dir/$bench" "$records" || true) # its own exit status is the merge goal
    ftp=$(sed -n 's/^  whole sync over FTP *\([0-9.]*\) s$/\1/p' <<<"$run")
    cloud=$(sed -n 's/^  whole sync with the cloud-drive sync folder *\([0-9.]*\) s$/\1/p' <<<"$run")
    merge=$(sed -n 's/^  merge \/ reference *\([0-9.]*\) .*$/\1/p' <<<"$run")
    mergewall=$(sed -n 's/^  merge step alone *\([0-9.]*\) s$/\1/p' <<<"$run")
    read -r mergeproc mergecpu < <(sed -n \
      's/^  processor time: merge \([0-9.]*\) s, reference [0-9.]* s, ratio \([0-9.]*\)$/\1 \2/p' \
      <<<"$run")
    echo "round $round $side: FTP $ftp s, cloud folder $cloud s, merge / reference $merge," \
      "merge $mergewall s (processor $mergeproc s, over the reference's $mergecpu)"
    for kind in ftp cloud; do
      label="of the FTP sync"; [ "$kind" = cloud ] && label="of the cloud-folder sync"
      share=$(sed -n "s/^  $label: \(.*\)$/\1/p" <<<"$run")
      [ -n "$share" ] || continue
      echo "  base, $kind: $share"
      sed -n 's/.*together \([0-9.]*\) (\([0-9.]*\)) s, \([0-9.]*\)% of the sync$/\1 \2 \3/p' \
        <<<"$share" \
        >> "$out/$side-base-$kind"
    done
    echo "$mergecpu" >> "$out/$side-mergecpu"
    echo "$mergewall" >> "$out/$side-mergewall"
    echo "$mergeproc" >> "$out/$side-mergeproc"
    echo "$ftp" >> "$out/$side-ftp"
    echo "$cloud" >> "$out/$side-cloud"
    echo "$merge" >> "$out/$side-merge"
  done
  for kind in $kinds; do
    echo "$(tail -1 "$out/this-$kind") $(tail -1 "$out/other-$kind")" |
      awk '{ printf "%.4f\n", $1 / $2 }' >> "$out/ratio-$kind"
  done
done
for kind in ftp cloud; do
  "$here/median_spread.sh" "$out/this-$kind" "$out/other-$kind" "$out/ratio-$kind" "$kind: "
done
"$here/median_spread.sh" "$out/this-merge" "$out/other-merge" "$out/ratio-merge" \
  "merge step over its reference (a ratio, not seconds): "
"$here/median_spread.sh" "$out/this-mergecpu" "$out/other-mergecpu" "$out/ratio-mergecpu" \
  "merge step's processor time over the reference's (a ratio): "
"$here/median_spread.sh" "$out/this-mergewall" "$out/other-mergewall" "$out/ratio-mergewall" \
  "merge step, wall: "
"$here/median_spread.sh" "$out/this-mergeproc" "$out/other-mergeproc" "$out/ratio-mergeproc" \
  "merge step, processor: "
median_of() { sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] }'; }
for side in this other; do
  for kind in ftp cloud; do
    file=$out/$side-base-$kind
    [ -s "$file" ] || continue
    echo "$side build, spent on the base in the $kind sync (median of $(wc -l < "$file") runs):" \
      "$(cut -d' ' -f1 "$file" | median_of) s, processor $(cut -d' ' -f2 "$file" | median_of) s," \
      "$(cut -d' ' -f3 "$file" | median_of | awk '{ printf "%.1f", $1 }')% of the sync"
  done
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
