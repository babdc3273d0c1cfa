#!/usr/bin/env bash
# Runs every benchmark in scripts/bench.d and prints ours beside the baseline of the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
for bench in scripts/bench.d/*.sh; do
  [[ -e "$bench" ]] || continue
  echo "=== $(basename "$bench" .sh)"
  bash "$bench"
done
