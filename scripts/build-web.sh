#!/usr/bin/env bash
# Builds the web client's bundle tree into web/dist-native, skipping the build when neither the
# sources nor the build settings changed since the last one.
set -euo pipefail
cd "$(dirname "$0")/.."
out=web/dist-native
stamp=web/.dist-native.stamp
inputs=$( {
  echo "api=${QUORVEL_API_ORIGIN:-} content=${QUORVEL_CONTENT_ORIGIN:-} target=${QUORVEL_TARGET:-} version=${QUORVEL_BUNDLE_VERSION:-}"
  sha256sum package-lock.json
  find web -path web/node_modules -prune -o -path web/dist-native -prune -o -path web/dist -prune -o -path web/dist-e2e -prune -o -path web/dist-native-e2e -prune -o -path web/dist-test -prune \
    -o -path web/src/paraglide -prune -o -path web/project.inlang/cache -prune -o -path web/test-results -prune -o -path web/.dist-native.stamp -prune \
    -o -type f -print0 | sort -z | xargs -0 sha256sum
  find packages -path '*/node_modules' -prune -o -type f -print0 | sort -z | xargs -0 sha256sum
} | sha256sum | cut -d' ' -f1)
if [[ -f $stamp && "$(cat "$stamp")" == "$inputs" && -f $out/index.html && -f $out/quorvel-bundle.json ]]; then
  exit 0
fi
echo "building web bundle"
npm --prefix web run --silent build:native
echo "$inputs" > "$stamp"
