#!/usr/bin/env bash
# The road of web-bundle updates end to end: the real program under Xvfb, built around a
# fixture embedded bundle and pointed at a local content server, with an isolated data
# directory. Each start runs until the lines it waits for are in the log, then the checks read
# the state file, the OTA directory and that start's log.
#
# Usage: run_ota_e2e.sh [VARIANT_BUILD_DIR]
# The variant build (default build-ota-e2e at the repository root) is made once and reused:
# its content server port and its development key pair live in that directory.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
variant=${1:-$root/build-ota-e2e}
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  [[ -n "${KEEP_E2E:-}" ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

embedded_version="1.0.0+e2e"
embedded_created="2026-01-01T00:00:00.000Z"

# --- the program variant ---------------------------------------------------------------------

port_free() {
  python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', $1))" 2>/dev/null
}
free_port() {
  python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}

mkdir -p "$variant"
embedded="$variant/e2e-embedded-bundle"
[[ -f $embedded/index.html ]] || "$here/make_bundle.sh" "$embedded" "$embedded_version" "$embedded_created" yes no
port=$(cat "$variant/e2e-port" 2>/dev/null || true)
if [[ -z $port ]] || ! port_free "$port"; then
  port=$(free_port)
  echo "$port" >"$variant/e2e-port"
fi
key="$variant/e2e-ota.key"

configure() {
  cmake -S "$root" -B "$variant" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WEB_DIST="$embedded" \
    -DQUORVEL_CONTENT_ORIGIN="http://127.0.0.1:$port" "$@" >"$variant/e2e-configure.log" 2>&1 \
    || { cat "$variant/e2e-configure.log"; exit 1; }
}
if [[ ! -f $key ]]; then
  configure
  cmake --build "$variant" -j "$(nproc)" --target quorvel-publish >"$variant/e2e-build.log" 2>&1 \
    || { tail -40 "$variant/e2e-build.log"; exit 1; }
  "$variant/bin/quorvel-publish" keygen --secret-out "$key" >"$variant/e2e-ota.pub" || exit 1
fi
configure -DQUORVEL_OTA_PUBLIC_KEY="$(head -1 "$variant/e2e-ota.pub")"
cmake --build "$variant" -j "$(nproc)" --target quorvel quorvel-publish >"$variant/e2e-build.log" 2>&1 \
  || { tail -40 "$variant/e2e-build.log"; exit 1; }
program="$variant/bin/quorvel"
publish="$variant/bin/quorvel-publish"

# --- the content server and the publishing side ----------------------------------------------

channel="$work/content/quorvel-production-catalog/ota/production"
mkdir -p "$channel"
node "$root/tools/content-server/server.mjs" --root "$work/content" --port "$port" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do grep -q "listening on" "$work/server.out" && break; sleep 0.1; done
grep -q "listening on" "$work/server.out" || { cat "$work/server.out"; exit 1; }

# publish_bundle VERSION CREATED_AT REPORTS CHECKS: a signed archive beside latest.json.
publish_bundle() {
  "$here/make_bundle.sh" "$work/trees/$1" "$1" "$2" "$3" "$4"
  "$publish" bundle --www "$work/trees/$1" --version "$1" --created-at "$2" --app-version 1.58.0 \
    --native-api-level 2 --key "$key" --out "$channel/$1.tar.gz" >"$work/facts-$1.json" || exit 1
}
# point_to VERSION [--rollback] | point_to --disabled
point_to() {
  if [[ $1 == --disabled ]]; then
    "$publish" pointer --key "$key" --issued-at now --disabled --out "$channel/latest.json" || exit 1
  else
    "$publish" pointer --key "$key" --issued-at now --bundle "$work/facts-$1.json" ${2:-} --out "$channel/latest.json" || exit 1
  fi
}

# --- starts of the program -------------------------------------------------------------------

home="$work/device"
data() { echo "$home/data/dev.tallowin.quorvel"; }

# start NAME PATTERN...: one start of the program until every pattern is in its log (or 90 s
# pass); that start's log is left in $log.
start() {
  local name=$1
  shift
  local file
  file="$(data)/logs/Quorvel.log"
  rm -f "$file"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/data" setsid xvfb-run -a dbus-run-session -- "$program" \
    >"$work/$name.out" 2>&1 &
  local session=$! deadline=$((SECONDS + 90)) pattern missing
  while ((SECONDS < deadline)) && kill -0 "$session" 2>/dev/null; do
    missing=0
    for pattern in "$@"; do grep -qF -- "$pattern" "$file" 2>/dev/null || missing=1; done
    ((missing)) || break
    sleep 0.5
  done
  kill -TERM -- "-$session" 2>/dev/null
  wait "$session" 2>/dev/null
  log="$work/$name.log"
  cp "$file" "$log" 2>/dev/null || : >"$log"
  for pattern in "$@"; do grep -qF -- "$pattern" "$log" || fail "$name: never logged: $pattern"; done
  current=$name
}

expect_log() { grep -qF -- "$1" "$log" || fail "$current: no log line with: $1"; }
expect_no_log() { ! grep -qF -- "$1" "$log" || fail "$current: unexpected log line: $1"; }

# expect_state PYTHON_EXPRESSION: judged with `s` bound to the parsed state file.
expect_state() {
  python3 - "$(data)/ota/state.json" "$1" <<'PY' || fail "$current: state does not satisfy: $2 ($(cat "$(data)/ota/state.json" 2>/dev/null | tr -d '\n '))"
import json, sys
with open(sys.argv[1]) as f:
    s = json.load(f)
sys.exit(0 if eval(sys.argv[2], {"s": s}) else 1)
PY
}
# expect_ota_dir NAME...: exactly these entries in the OTA directory.
expect_ota_dir() {
  local have want
  have=$(ls -A "$(data)/ota" 2>/dev/null | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [[ $have == "$want" ]] || fail "$current: OTA directory holds [$have], expected [$want]"
}

slot() { echo "s['$1'] is not None and s['$1']['version'] == '$2' and s['$1']['confirmed'] == $3 and s['$1']['boots'] == $4"; }

# 1. A fresh device serves the embedded bundle, checks (when the window gains focus, or from the
#    background worker after 5 s) and installs 2.0.0 as pending.
publish_bundle 2.0.0 2026-02-01T00:00:00.000Z yes yes
point_to 2.0.0
# (The start decision's lines are logged again by the background worker once logging is up.)
start first "OTA: serving the embedded bundle $embedded_version" "OTA check: bundle 2.0.0 runs from the next start" \
  "e2e page $embedded_version ready"
expect_log "e2e page $embedded_version inline ran"
# The status keys in their order; pending and lastCheck depend on whether the check came first.
expect_log "e2e page $embedded_version status {\"nativeApiLevel\":2,\"appVersion\":\"1.58.0\",\"channel\":\"production\",\"enabled\":true,\"bundleVersion\":\"$embedded_version\",\"createdAt\":\"$embedded_created\",\"ota\":false,\"embeddedVersion\":\"$embedded_version\",\"pending\":"
expect_state "s['active'] is None and s['pending'] == {'kind': 'bundle', 'version': '2.0.0', 'createdAt': '2026-02-01T00:00:00.000Z', 'confirmed': False, 'boots': 0} and s['lastCheck'] > 0 and s['lastIssuedAt'] is not None" "2.0.0 pending"
expect_ota_dir 2.0.0 state.json

# 2. The next start serves 2.0.0 unconfirmed; its page reports ready and asks for a check,
#    which installs 3.0.0.
publish_bundle 3.0.0 2026-03-01T00:00:00.000Z no no
point_to 3.0.0
start second "OTA: serving bundle 2.0.0 (unconfirmed, start 1)" "e2e page 2.0.0 ready" \
  "OTA check: bundle 3.0.0 runs from the next start" "e2e page 2.0.0 check answered"
expect_log "OTA: bundle confirmed"
expect_log "e2e page 2.0.0 inline ran"
expect_log "\"bundleVersion\":\"2.0.0\",\"createdAt\":\"2026-02-01T00:00:00.000Z\",\"ota\":true,\"embeddedVersion\":\"$embedded_version\""
expect_no_log "e2e page $embedded_version"
expect_state "$(slot active 2.0.0 True 0) and s['pending']['version'] == '3.0.0'" "2.0.0 confirmed, 3.0.0 pending"
expect_ota_dir 2.0.0 3.0.0 state.json

# 3. 3.0.0 never reports: served once, the ready timer marks it for rollback.
start third "OTA: serving bundle 3.0.0 (unconfirmed, start 1)" \
  "OTA: the bundle did not report ready within 15s; rolling back on the next start"
expect_log "e2e page 3.0.0 status"
expect_state "$(slot active 3.0.0 False 2) and $(slot previous 2.0.0 True 0) and s['pending'] is None" "3.0.0 marked"

# 4a. The next start blacklists 3.0.0 and serves 2.0.0 again; a rollback pointer to the older
#     1.5.0 installs it and blacklists 2.0.0.
publish_bundle 1.5.0 2026-01-15T00:00:00.000Z yes no
point_to 1.5.0 --rollback
start fourth "OTA: removed 3.0.0" "OTA: serving bundle 2.0.0" "OTA check: bundle 1.5.0 runs from the next start"
expect_log "e2e page 2.0.0 status"
expect_state "$(slot active 2.0.0 True 0) and s['previous'] is None and s['blacklist'] == ['3.0.0', '2.0.0'] and s['pending']['version'] == '1.5.0'" "rolled back"
expect_ota_dir 1.5.0 2.0.0 state.json
cp -a "$(data)/ota/2.0.0" "$work/snapshot-2.0.0"

# 4b. 1.5.0 runs and confirms; a disabled pointer orders the embedded bundle.
point_to --disabled
start fifth "OTA: removed 2.0.0" "OTA: serving bundle 1.5.0 (unconfirmed, start 1)" "e2e page 1.5.0 ready" \
  "OTA check: the embedded bundle $embedded_version runs from the next start"
expect_state "$(slot active 1.5.0 True 0) and s['pending'] == {'kind': 'embedded'}" "embedded pending"
expect_ota_dir 1.5.0 state.json

# 4c. Back on the embedded bundle; the pointer stays disabled.
start sixth "OTA: removed 1.5.0" "OTA: serving the embedded bundle $embedded_version" "OTA check: OTA disabled" \
  "e2e page $embedded_version ready"
expect_state "s['active'] is None and s['previous'] is None and s['pending'] is None" "embedded"
expect_ota_dir state.json

# 5. A file of the served bundle edited by hand: the next start rolls back with the note.
home="$work/tampered"
mkdir -p "$(data)/ota"
cp -a "$work/snapshot-2.0.0" "$(data)/ota/2.0.0"
echo '{"active":{"version":"2.0.0","createdAt":"2026-02-01T00:00:00.000Z","confirmed":true,"boots":0}}' >"$(data)/ota/state.json"
echo '// edited by hand' >>"$(data)/ota/2.0.0/www/assets/page.js"
start tampered "OTA bundle 2.0.0 is not usable: " "OTA: removed 2.0.0" "OTA: serving the embedded bundle $embedded_version" \
  "e2e page $embedded_version ready"
expect_no_log "e2e page 2.0.0"
expect_state "s['active'] is None" "embedded after tampering"
expect_ota_dir state.json

if ((failures)); then
  echo "$failures OTA end-to-end check(s) failed (KEEP_E2E=1 keeps $work)"
  exit 1
fi
echo "OTA end-to-end checks passed"
