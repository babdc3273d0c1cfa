#!/usr/bin/env bash
# The real program embedding the web client, under Xvfb, against the reference API server:
# start-up and readiness, then the app without its server. Both runs share one build.
set -euo pipefail
native="$(dirname "$0")/../../web/e2e/native"
program=$("$native/build.sh" "http://127.0.0.1:${E2E_NATIVE_API_PORT:-18797}")
QUORVEL_E2E_PROGRAM=$program "$native/run.sh"
QUORVEL_E2E_PROGRAM=$program "$native/offline.sh"
