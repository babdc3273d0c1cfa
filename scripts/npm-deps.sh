#!/usr/bin/env bash
# Installs the npm packages of each Node project in the tree, only when its lock file changed
# since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."
for project in server web tools/content-server; do
  [[ -f "$project/package-lock.json" ]] || continue
  stamp="$project/node_modules/.quorvel-lock.sha256"
  wanted=$(sha256sum "$project/package-lock.json" | cut -d' ' -f1)
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    echo "npm ci in $project"
    (cd "$project" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$wanted" > "$stamp"
  fi
done
