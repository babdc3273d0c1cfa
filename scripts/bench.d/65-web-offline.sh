#!/usr/bin/env bash
# The app's offline layer: the cost of its fetch on a warm online request (ratio to a bare
# fetch), and the time to the first screen of My cards in the real program with the server up
# and with the server down (from the saved answers), in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
(cd web && ../node_modules/.bin/tsx scripts/bench-offline-fetch.ts)
MEASURE=1 web/e2e/native/offline.sh | tail -1
