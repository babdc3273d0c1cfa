#!/usr/bin/env bash
# One hot auction on the reference API server: 50 bidders bidding at once, bids per second and
# their p50/p99 beside the trivial route, and no accepted bid lost or out of order.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsx bench/sales.ts
