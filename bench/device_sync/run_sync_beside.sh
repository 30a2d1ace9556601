#!/bin/bash
# The two-sided sync of 10,000 records with 200 pictures (device_sync_merge_bench) of two builds,
# taken in turns in one sitting so that both meet the same machine load: BUILD_DIR is this tree's
# build, OTHER_BUILD_DIR another's (today's main). Prints each run's whole-sync figures and the
# ratio of the best ones; the copy journal and the proofs may add at most 5%.
# Usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]
set -euo pipefail
this=${1:?usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]}
other=${2:?usage: run_sync_beside.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]}
rounds=${3:-3}
bench=bench/device_sync/device_sync_merge_bench
best() { sort -n | head -1; }
: > /tmp/cdx-beside-this-ftp.$$; : > /tmp/cdx-beside-other-ftp.$$
: > /tmp/cdx-beside-this-cloud.$$; : > /tmp/cdx-beside-other-cloud.$$
for round in $(seq "$rounds"); do
  for side in this other; do
    dir=$this; [ "$side" = other ] && dir=$other
    out=$("$dir/$bench" || true) # its own exit status is the merge goal
    ftp=$(sed -n 's/^  whole sync over FTP *\([0-9.]*\) s$/\1/p' <<<"$out")
    cloud=$(sed -n 's/^  whole sync with the cloud-drive sync folder *\([0-9.]*\) s$/\1/p' <<<"$out")
    echo "round $round $side: FTP $ftp s, cloud folder $cloud s"
    echo "$ftp" >> /tmp/cdx-beside-$side-ftp.$$
    echo "$cloud" >> /tmp/cdx-beside-$side-cloud.$$
  done
done
for kind in ftp cloud; do
  a=$(best < /tmp/cdx-beside-this-$kind.$$); b=$(best < /tmp/cdx-beside-other-$kind.$$)
  echo "best $kind: this $a s, other $b s, this/other $(echo "scale=3; $a / $b" | bc)"
done
rm -f /tmp/cdx-beside-*.$$
