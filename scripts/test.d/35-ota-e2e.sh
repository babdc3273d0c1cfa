#!/usr/bin/env bash
# The road of web-bundle updates end to end: the real program under Xvfb, a local content
# server and an isolated data directory (apps/native/plugins/quorvel-ota/e2e). The program
# variant is built once in build-ota-e2e and reused.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash apps/native/plugins/quorvel-ota/e2e/run_ota_e2e.sh "$PWD/build-ota-e2e"
