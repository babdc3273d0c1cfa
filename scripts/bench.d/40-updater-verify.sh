#!/usr/bin/env bash
# Checking the signature of a 256 MiB native package: the updater's verifier beside the
# minisign command on the same file and signature (best of three runs each, warm cache).
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((256 * 1024 * 1024)) /dev/urandom >"$work/package"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" </dev/null >/dev/null
minisign -S -s "$work/key.sec" -m "$work/package" -x "$work/package.minisig" </dev/null >/dev/null

ours=$("${QUORVEL_BUILD_DIR:-build}"/bin/quorvel_updater_bench "$work/key.pub" "$work/package.minisig" "$work/package" 3)
best=
for _ in 1 2 3; do
  start=$(date +%s%N)
  minisign -V -q -p "$work/key.pub" -m "$work/package" -x "$work/package.minisig" </dev/null
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [[ -z $best || $elapsed -lt $best ]]; then best=$elapsed; fi
done
printf 'verify 256 MiB package (prehashed): ours %s, minisign -V %d.%d ms\n' "$ours" $((best / 1000)) $((best % 1000 / 100))
