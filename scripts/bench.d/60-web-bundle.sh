#!/usr/bin/env bash
# Web client figures: gzip-compressed JavaScript and CSS of the first screens, and the time
# from process start to the readiness report in the real program (median of three starts).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-web.sh >/dev/null
node web/scripts/bench.mjs
times=()
for _ in 1 2 3; do times+=("$(MEASURE=1 web/e2e/native/run.sh | tail -1)"); done
mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
echo "process start to readiness report: median ${sorted[1]} ms (runs: ${times[*]})"
