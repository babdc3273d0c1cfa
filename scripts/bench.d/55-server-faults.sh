#!/usr/bin/env bash
# The reference API server under faults: many seeded SIGKILL crashes under write load, each
# checked for lost acknowledged writes, a damaged database and replays applied twice, and the
# route fuzzer with more cases than the test run gives it.
set -euo pipefail
cd "$(dirname "$0")/../../server"
export QUORVEL_FAULT_CYCLES="${QUORVEL_FAULT_CYCLES:-30}"
export QUORVEL_FUZZ_CASES="${QUORVEL_FUZZ_CASES:-40}"
echo "server faults: ${QUORVEL_FAULT_CYCLES} crash cycles (seed ${QUORVEL_FAULT_SEED:-1}), ${QUORVEL_FUZZ_CASES} fuzz cases per route (seed ${QUORVEL_FUZZ_SEED:-1})"
npx vitest run test/faults.test.ts test/fuzz.test.ts
