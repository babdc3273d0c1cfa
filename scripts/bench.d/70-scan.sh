#!/usr/bin/env bash
# Card recognition on rendered card photos: time per image, accuracy (a confident wrong card
# must never happen) and batch throughput at the scanner's throttle.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsx bench/scan.ts
