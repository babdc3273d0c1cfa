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

measure_all() {
  local build=$1 runs=$2
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT

  pss_of_tree() {
    local pids=("$1") index=0 total=0
    while ((index < ${#pids[@]})); do
      local children
      children=$(pgrep -P "${pids[$index]}" || true)
      for child in $children; do pids+=("$child"); done
      index=$((index + 1))
    done
    for pid in "${pids[@]}"; do
      local pss
      pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
      total=$((total + ${pss:-0}))
    done
    echo "$total"
  }

  measure() {
    local program=$1 name=$2 run=$3
    local home="$work/$name-$run"
    mkdir -p "$home"
    local start
    start=$(date +%s.%N)
    HOME="$home" XDG_DATA_HOME="$home/data" "$program" >"$home/out" 2>/dev/null &
    local pid=$!
    for _ in $(seq 1 600); do
      grep -q '^loaded ' "$home/out" 2>/dev/null && break
      sleep 0.01
    done
    local loaded
    loaded=$(awk '/^loaded / { print $2; exit }' "$home/out")
    # Let the page settle (its scripts, the first paint) before reading memory.
    sleep 1.5
    local pss
    pss=$(pss_of_tree "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v s="$start" -v l="$loaded" -v p="$pss" -v n="$name" 'BEGIN { printf "%s %.1f %d\n", n, (l - s) * 1000, p }'
  }

  for run in $(seq 1 "$runs"); do
    # Alternate the order so that neither side always profits from a warm cache.
    if ((run % 2)); then
      measure "$build/bin/quorvel-bench" ours "$run"
      measure "$build/bin/quorvel-bench-floor" floor "$run"
    else
      measure "$build/bin/quorvel-bench-floor" floor "$run"
      measure "$build/bin/quorvel-bench" ours "$run"
    fi
  done
}
export -f measure_all

results=$(xvfb-run -a dbus-run-session -- bash -c "measure_all '$build' '$runs'" 2>/dev/null)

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
