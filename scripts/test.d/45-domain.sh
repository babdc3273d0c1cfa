#!/usr/bin/env bash
# The domain package shared by the web client and the reference API server: its type check
# and the unit tests of its vocabulary and input rules.
set -euo pipefail
cd "$(dirname "$0")/../../packages/domain"
npx tsc --noEmit -p .
npx vitest run
