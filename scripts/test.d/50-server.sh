#!/usr/bin/env bash
# The reference API server: typecheck, then the contract tests over HTTP against a server
# started on 127.0.0.1 with a fresh database: once on SQLite, once on a throw-away PostgreSQL.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/postgres.sh
source scripts/lib/postgres.sh
cd server
npx tsc --noEmit -p .
echo "--- contract tests on SQLite"
npx vitest run
echo "--- contract tests on PostgreSQL"
start_postgres
QUORVEL_TEST_DATABASE_URL=$pg_url npx vitest run
