#!/usr/bin/env bash
# Type check and unit tests of the web client (and of the shared domain module it carries).
set -euo pipefail
cd "$(dirname "$0")/../../web"
npx tsc --noEmit -p .
npx vitest run
