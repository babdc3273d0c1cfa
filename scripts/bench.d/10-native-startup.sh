#!/usr/bin/env bash
# Start-up time (process start to the first page's load-finished event) and memory after load
# (proportional set size of the program and its web processes), for our program and for the
# bare WebKitGTK floor loading the same fixture bundle from memory, side by side in one run
# under one Xvfb. Goal: ours within 1.15x of the floor on both.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
runs=${BENCH_RUNS:-7}
cmake --build "$build" -j "$(nproc)" --target quorvel-bench quorvel-bench-floor >/dev/null


results=$(xvfb-run -a -n 250 dbus-run-session -- bash apps/native/bench/measure_startup.sh "$build" "$runs" 2>"${BENCH_LOG:-/dev/null}")

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours_ms=$(awk '$1 == "ours" { print $2 }' <<<"$results" | median)
floor_ms=$(awk '$1 == "floor" { print $2 }' <<<"$results" | median)
ours_kb=$(awk '$1 == "ours" { print $3 }' <<<"$results" | median)
floor_kb=$(awk '$1 == "floor" { print $3 }' <<<"$results" | median)
awk -v om="$ours_ms" -v fm="$floor_ms" -v ok="$ours_kb" -v fk="$floor_kb" -v runs="$runs" 'BEGIN {
  printf "median of %d runs            ours      floor    ratio (goal <= 1.15)\n", runs
  printf "start to first page loaded  %7.1f ms %7.1f ms  %.2fx\n", om, fm, om / fm
  printf "memory after load (PSS)     %7.1f MiB %6.1f MiB %.2fx\n", ok / 1024, fk / 1024, ok / fk
}'
