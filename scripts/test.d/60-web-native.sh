#!/usr/bin/env bash
# The real program embedding the web client, under Xvfb, against the reference API server.
set -euo pipefail
exec "$(dirname "$0")/../../web/e2e/native/run.sh"
