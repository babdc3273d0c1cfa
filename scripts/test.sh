#!/usr/bin/env bash
# Runs every test suite. Each suite is one script in scripts/test.d, run in name order;
# the first failing suite fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for suite in scripts/test.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "=== $(basename "$suite" .sh)"
  start=$SECONDS
  bash "$suite"
  echo "=== $(basename "$suite" .sh): passed in $((SECONDS - start)) s"
done
