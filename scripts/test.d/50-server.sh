#!/usr/bin/env bash
# The reference API server: typecheck, then the contract tests
# over HTTP against a server started on 127.0.0.1 with a fresh database.
set -euo pipefail
cd "$(dirname "$0")/../../server"
npx tsc --noEmit -p .
npx vitest run
