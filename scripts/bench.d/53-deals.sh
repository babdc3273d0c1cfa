#!/usr/bin/env bash
# Deal steps on the reference API server: 100 deals stepping at once (each step sent twice),
# beside the trivial route, and a count of the rows that shows no step lost or doubled.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsx bench/deals.ts
