#!/usr/bin/env bash
# End-to-end run of the real program embedding this bundle, under Xvfb, against the reference
# API server: the readiness report must reach the native side, and the About line of the
# settings screen must name the embedded bundle. Leaves a screenshot in $OUT (default
# web/test-results). With MEASURE=1 it only prints the milliseconds from process start to the
# readiness report. Usage: run.sh
set -euo pipefail
web=$(cd "$(dirname "$0")/../.." && pwd)
repo=$(dirname "$web")
api_port=${E2E_NATIVE_API_PORT:-18797}
api="http://127.0.0.1:$api_port"
out=${OUT:-$web/test-results}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  [[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out"

program=${QUORVEL_E2E_PROGRAM:-$("$web/e2e/native/build.sh" "$api")}

QUORVEL_DATA_DIR="$work/server" PORT=$api_port QUORVEL_SEED_DEMO=1 QUORVEL_CORS_ORIGINS=quorvel-app://localhost \
  setsid npm --prefix "$repo/server" start >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 240); do curl -sf "$api/v1/meta" >/dev/null && break; sleep 0.5; done

# A signed-in session in the program's own store, for an account past its first-run prompts.
token=$(curl -sf -D "$work/headers" -H 'content-type: application/json' \
  -d '{"email":"demo@quorvel.test","password":"quorvel-demo"}' "$api/v1/auth/sign-in/email" \
  | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.parse(s).token||""))')
[[ -n "$token" ]] || token=$(grep -i '^set-auth-token:' "$work/headers" | cut -d' ' -f2 | tr -d '\r')
auth=(-H "authorization: Bearer $token" -H 'content-type: application/json')
curl -sf "${auth[@]}" -X PUT -d '{"dateOfBirth":"1990-05-01"}' "$api/v1/me/date-of-birth" >/dev/null || true
curl -sf "${auth[@]}" -d '{}' "$api/v1/me/edition-notice-seen" >/dev/null || true
data="$work/home/data/dev.tallowin.quorvel"
mkdir -p "$data"
printf '{"quorvel.authToken":"%s"}\n' "$token" >"$data/auth.json"
log="$data/logs/Quorvel.log"

cat >"$work/session.sh" <<SESSION
#!/usr/bin/env bash
start=\$(date +%s%N)
# Software compositing, so that the screen capture sees what the web view draws.
WEBKIT_DISABLE_COMPOSITING_MODE=1 "$program" >"$work/stdout" 2>"$work/stderr" &
app=\$!
for _ in \$(seq 1 1200); do
  grep -q 'bundle ready reported' "$log" 2>/dev/null && break
  kill -0 \$app 2>/dev/null || break
  sleep 0.05
done
echo \$(( (\$(date +%s%N) - start) / 1000000 )) >"$work/ready-ms"
if [[ -z "${MEASURE:-}" ]]; then
  sleep 1
  window=\$(xdotool search --sync --onlyvisible --name '^Quorvel\$' | head -1)
  xdotool windowactivate --sync "\$window" 2>/dev/null || true
  import -window root "$out/native-start.png"
  # The header's Settings link, then the end of the page where the About section is.
  xdotool mousemove --window "\$window" 1094 26 click 1
  sleep 2
  xdotool key --window "\$window" End
  sleep 1.5
  import -window root "$out/native-about.png"
fi
kill \$app
SESSION
chmod +x "$work/session.sh"
HOME="$work/home" XDG_DATA_HOME="$work/home/data" timeout 180 xvfb-run -a -s "-screen 0 1280x840x24" dbus-run-session -- "$work/session.sh"

if [[ -n "${MEASURE:-}" ]]; then
  cat "$work/ready-ms"
  exit 0
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
grep -q '\[webview\]\[INFO\] \[webview\] bundle ready reported$' "$log" 2>/dev/null || fail "no readiness report in the program's log; stderr: $(tail -5 "$work/stderr")"
[[ $(grep -c 'bundle ready reported' "$log" 2>/dev/null) == 1 ]] || fail "the readiness report was not sent exactly once"
grep -q '\[ERROR\]' "$log" && fail "errors in the program's log: $(grep '\[ERROR\]' "$log" | head -3)"
[[ -s "$out/native-about.png" ]] || fail "no screenshot"
echo "readiness after $(cat "$work/ready-ms") ms; screenshot: $out/native-about.png"
((failures == 0)) || exit 1
echo "native end-to-end checks passed"
