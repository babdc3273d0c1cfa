#!/usr/bin/env bash
# GoogleTest suites and the end-to-end runs of the program, from the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/../.."
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
