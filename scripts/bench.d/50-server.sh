#!/usr/bin/env bash
# The reference API server under a fixed load on loopback: catalogue search and browse over
# the full seeded catalogue and GET /v1/me, beside a trivial route of the same server.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsx bench/run.ts
