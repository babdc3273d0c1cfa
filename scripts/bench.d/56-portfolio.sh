#!/usr/bin/env bash
# Collection import of a 10,000-row export (preview, matching, commit) and the two-year
# portfolio history of 5,000 copies on the reference API server, beside its trivial route.
set -euo pipefail
cd "$(dirname "$0")/../.."
(cd server && npx tsx bench/portfolio.ts)
