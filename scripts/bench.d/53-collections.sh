#!/usr/bin/env bash
# Collections: the coverage of a 500-card rule collection for a user with 5,000 copies on the
# reference API server, beside its trivial route.
set -euo pipefail
cd "$(dirname "$0")/../.."
(cd server && npx tsx bench/collections.ts)
