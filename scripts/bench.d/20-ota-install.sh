#!/usr/bin/env bash
# Installation of a 20 MB bundle archive from the loopback content server against the shell
# pipeline curl -o, sha256sum, tar xzf, sha256sum -c; best of five runs each.
# Goal: ours <= 1.0 x the pipeline (we hash while downloading).
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${QUORVEL_BUILD:-build}/bin/quorvel_ota_bench"
# shellcheck source=scripts/lib/scratch.sh
source scripts/lib/scratch.sh
use_scratch

"$bench" generate "$work" 800 20000000
root="$work/root/quorvel-production-catalog/ota/production"
mkdir -p "$root"
mv "$work/archive.tar.gz" "$root/archive.tar.gz"
sha=$(sha256sum "$root/archive.tar.gz" | cut -d' ' -f1)

start_content_server "$work/root"
url="$base/quorvel-production-catalog/ota/production/archive.tar.gz"

ours_once() {
  rm -rf "$work/ota"
  "$bench" install "$work" "$url" "$work/ota"
}
pipeline_once() {
  rm -rf "$work/pipe" && mkdir -p "$work/pipe/out"
  curl -sf -o "$work/pipe/archive.tar.gz" "$url"
  echo "$sha  $work/pipe/archive.tar.gz" | sha256sum -c --quiet
  tar xzf "$work/pipe/archive.tar.gz" -C "$work/pipe/out"
  (cd "$work/pipe/out" && sha256sum -c --quiet "$work/SHA256SUMS")
}

ours_once && pipeline_once # warm up and prove both paths work
ours=$(best ours_once)
pipeline=$(best pipeline_once)
awk -v o="$ours" -v b="$pipeline" 'BEGIN {
  printf "install of a 20 MB archive from loopback: ours %.1f ms, curl+sha256sum+tar+sha256sum -c %.1f ms, ratio %.2f (goal <= 1.00)\n", o / 1e6, b / 1e6, o / b }'
