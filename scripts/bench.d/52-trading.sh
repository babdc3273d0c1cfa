#!/usr/bin/env bash
# Trading on the reference API server: board matches for a 300-item wishlist against 10,000
# open offers, and a match notification fanned out to 200 sockets, beside the trivial route.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsx bench/trading.ts
