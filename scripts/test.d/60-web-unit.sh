#!/usr/bin/env bash
# Unit tests and type check of the web client.
# Vitest runs first: it compiles the message catalogue whose declarations the type check reads.
set -euo pipefail
cd "$(dirname "$0")/../../web"
npx vitest run
npx tsc --noEmit -p .
