#!/usr/bin/env bash
# Builds the web bundle for the given API origin and the program that embeds it; prints the
# program's path. Usage: build.sh API_ORIGIN
set -euo pipefail
web=$(cd "$(dirname "$0")/../.." && pwd)
repo=$(dirname "$web")
api=$1
build_dir="$repo/build-web"
# The program carries a bundle built for this API origin, which its security policy admits.
(cd "$web" && QUORVEL_API_ORIGIN=$api QUORVEL_WEB_OUT=dist-native-e2e npx vite build --logLevel error >&2 &&
  QUORVEL_API_ORIGIN=$api QUORVEL_WEB_OUT=dist-native-e2e node scripts/finish-bundle.mjs >/dev/null)
cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WEB_DIST="$web/dist-native-e2e" \
  -DQUORVEL_API_ORIGIN="$api" >/dev/null
cmake --build "$build_dir" --target quorvel -j "${JOBS:-2}" >/dev/null
echo "$build_dir/bin/quorvel"
