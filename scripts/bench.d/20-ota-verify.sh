#!/usr/bin/env bash
# Bundle directory verification of 800 files / 20 MB against sha256sum over the same files,
# best of five runs each on a warm page cache. Goal: ours <= 1.2 x sha256sum.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/scratch.sh
source scripts/lib/scratch.sh
bench="${QUORVEL_BUILD:-build}/bin/quorvel_ota_bench"
use_scratch

"$bench" generate "$work" 800 20000000
mapfile -t files < <(cut -d' ' -f3 "$work/SHA256SUMS")

baseline_files() { (cd "$work/bundle" && sha256sum "${files[@]}"); }

"$bench" verify "$work" # warms the cache and proves the tree verifies
ours=$(best "$bench" verify "$work")
baseline=$(best baseline_files)
awk -v o="$ours" -v b="$baseline" 'BEGIN {
  printf "bundle directory verification, 800 files / 20 MB: ours %.1f ms, sha256sum %.1f ms, ratio %.2f (goal <= 1.20)\n", o / 1e6, b / 1e6, o / b }'
