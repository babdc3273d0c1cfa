#!/usr/bin/env bash
# Starts the reference API server and the local content server on 127.0.0.1, then opens the
# window of the freshly built program pointed at them (make run builds it for these origins).
# Ctrl-C or closing the window stops all.
set -euo pipefail
cd "$(dirname "$0")/.."
groups=()
# Each server runs in its own process group so that npm's children end with it.
cleanup() { for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done; }
trap cleanup EXIT
# A signal ends the script through its EXIT trap; bash runs the trap at once only while it
# waits with `wait`, which is why the window below runs in the background.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ -f server/package.json ]]; then
  QUORVEL_SEED_DEMO=1 PORT=${API_PORT:-8787} setsid npm --prefix server start &
  groups+=($!)
fi
if [[ -f tools/content-server/server.mjs ]]; then
  content_root=${CONTENT_ROOT:-build/content}
  mkdir -p "$content_root"
  setsid node tools/content-server/server.mjs --root "$content_root" --port "${CONTENT_PORT:-8788}" &
  groups+=($!)
fi

# Over-the-air bundles for this program are signed with a development key pair made once in
# build/ (never the production key). Nothing is published by default: the update check then
# reports that latest.json is missing and the program keeps its embedded bundle. Publish into
# $content_root/quorvel-production-catalog/ota/production with build/bin/quorvel-publish.
if [[ -x build/bin/quorvel-publish ]]; then
  if [[ ! -s build/dev-ota.pub ]]; then
    rm -f build/dev-ota.key
    build/bin/quorvel-publish keygen --secret-out build/dev-ota.key >build/dev-ota.pub
  fi
  cmake -S . -B build -DQUORVEL_OTA_PUBLIC_KEY="$(head -n 1 build/dev-ota.pub)" >/dev/null
  cmake --build build -j "$(nproc)" --target quorvel >/dev/null
fi

window=(build/bin/quorvel "$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "no display: starting the window under Xvfb"
  window=(xvfb-run -a dbus-run-session "${window[@]}")
fi
setsid "${window[@]}" &
groups+=($!)
wait $!
