#!/usr/bin/env bash
# Browser tests of the web client: the built bundle in Debian's Chromium against the
# reference API server, started with a fresh data directory.
set -euo pipefail
cd "$(dirname "$0")/../../web"
npx vitest run --config e2e/vitest.config.ts
