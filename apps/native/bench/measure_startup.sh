#!/usr/bin/env bash
# Runs inside one X session: alternately starts the program with its load probe and the bare
# web view, and prints "NAME MILLISECONDS PSS_KIB" per run. Usage: measure_startup.sh BUILD RUNS
set -euo pipefail
build=$1
runs=$2
work=""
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
