#!/usr/bin/env bash
# Open offers for wished items on the reference API server: a wishlist's board matches and the
# user's matches, for a 300-item wishlist against 10,000 open offers, beside the trivial route.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsx bench/wishlist-matches.ts
