#!/usr/bin/env bash
# Starts the reference API server and the local content server on 127.0.0.1, then opens the
# window of the freshly built program pointed at them. Ctrl-C or closing the window stops all.
set -euo pipefail
cd "$(dirname "$0")/.."
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -f server/package.json ]]; then
  QUORVEL_SEED_DEMO=1 PORT=${API_PORT:-8787} npm --prefix server start &
  pids+=($!)
fi
if [[ -f tools/content-server/server.mjs ]]; then
  node tools/content-server/server.mjs --root "${CONTENT_ROOT:-build/content}" --port "${CONTENT_PORT:-8788}" &
  pids+=($!)
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "no display: starting the window under Xvfb"
  xvfb-run -a dbus-run-session build/bin/quorvel "$@"
else
  build/bin/quorvel "$@"
fi
