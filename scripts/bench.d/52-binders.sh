#!/usr/bin/env bash
# Binders: the pages of a binder of 1,000 planned pockets with 600 placed copies and a fill of
# a 250-card set on the reference API server, beside its trivial route; then the client's time
# to draw one spread.
set -euo pipefail
cd "$(dirname "$0")/../.."
(cd server && npx tsx bench/binders.ts)
(cd web && npx vitest bench --run --config bench/vitest.config.ts)
