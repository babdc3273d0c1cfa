#!/usr/bin/env bash
# A short run of every OTA fuzz target (ASan + UBSan); `make fuzz` runs them longer.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/fuzz.sh --seconds "${QUORVEL_FUZZ_SECONDS:-3}"
