#!/bin/bash
# Median and spread of two builds' times (one figure a line) and of their per-round ratios.
# Usage: median_spread.sh THIS_TIMES OTHER_TIMES RATIOS [LABEL]
set -euo pipefail
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "median %.3f, lowest %.3f, highest %.3f, %d runs", m, v[1], v[NR], NR }'; }
label=${4:-}
echo "${label}this build:  $(stats "$1") (s)"
echo "${label}other build: $(stats "$2") (s)"
echo "${label}this/other, round by round: $(stats "$3")"
