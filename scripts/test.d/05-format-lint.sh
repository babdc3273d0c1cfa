#!/usr/bin/env bash
# One formatter and one linter per language: clang-format for C++, Biome (format + lint) for
# TypeScript and JavaScript, shellcheck for the scripts. `make format` rewrites what differs.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
npx biome ci --colors=off --diagnostic-level=error .
git ls-files -z '*.sh' | xargs -0 shellcheck -S warning
