#!/usr/bin/env bash
# Installs the npm packages of the workspace (web client and reference server share one lock
# file), only when the lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f package-lock.json ]] || exit 0
stamp=node_modules/.quorvel-lock.sha256
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
  echo "npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$wanted" > "$stamp"
fi
