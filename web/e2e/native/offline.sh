#!/usr/bin/env bash
# The app without its server, in the real program under Xvfb: a signed-in user opens My cards
# online; with the server stopped, a restart shows the saved cards with the banner's save time;
# two copies added and one removed offline wait in the queue across another restart; when the
# server returns, each change is applied once, and a remove of a copy sold meanwhile ends as a
# conflict. Leaves screenshots of the banner states in $OUT (default web/test-results).
# Usage: offline.sh  (QUORVEL_E2E_PROGRAM names a program already built for this API origin;
# MEASURE=1 prints the time to the first screen of My cards instead)
set -euo pipefail
web=$(cd "$(dirname "$0")/../.." && pwd)
repo=$(dirname "$web")
api_port=${E2E_NATIVE_API_PORT:-18797}
api="http://127.0.0.1:$api_port"

# The whole run happens under one X server and one session bus.
if [[ -z "${E2E_UNDER_X:-}" ]]; then
  program=${QUORVEL_E2E_PROGRAM:-$("$web/e2e/native/build.sh" "$api")}
  exec env E2E_UNDER_X=1 QUORVEL_E2E_PROGRAM="$program" timeout 300 \
    xvfb-run -a -s "-screen 0 1280x840x24" dbus-run-session -- bash "$0"
fi

program=$QUORVEL_E2E_PROGRAM
side_port=${E2E_NATIVE_SIDE_PORT:-$((api_port + 100))}
out=${OUT:-$web/test-results}
work=$(mktemp -d)
mkdir -p "$out"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
data="$XDG_DATA_HOME/dev.tallowin.quorvel"
log="$data/logs/Quorvel.log"
mkdir -p "$data"

server_pid=
start_server() { # port
  if curl -s -o /dev/null "http://127.0.0.1:$1/"; then
    echo "port $1 is taken by another server" >&2
    return 1
  fi
  QUORVEL_DATA_DIR="$work/server" PORT=$1 QUORVEL_CORS_ORIGINS=quorvel-app://localhost \
    setsid npm --prefix "$repo/server" start >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 240); do curl -sf "http://127.0.0.1:$1/v1/meta" >/dev/null && return 0; sleep 0.25; done
  echo "the server did not start: $(tail -5 "$work/server.log")" >&2
  return 1
}
stop_server() {
  [[ -n "$server_pid" ]] || return 0
  kill -TERM -- "-$server_pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 -- "-$server_pid" 2>/dev/null || break; sleep 0.1; done
  server_pid=
}
app=
cleanup() {
  [[ -z "$app" ]] || kill "$app" 2>/dev/null || true
  stop_server
  [[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

# Reads one value out of a JSON answer: json 'v.items[0].id'.
json() {
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(String(new Function("v","return "+process.argv[1])(JSON.parse(s)))))' "$1"
}

# One start of the program; `steps` runs while it is up. The log lines of this start end up in
# $work/<name>.log.
launch() { # name steps
  local before
  before=0
  [[ ! -f "$log" ]] || before=$(wc -l <"$log")
  WEBKIT_DISABLE_COMPOSITING_MODE=1 "$program" >>"$work/stdout" 2>>"$work/stderr" &
  app=$!
  for _ in $(seq 1 600); do
    tail -n +$((before + 1)) "$log" 2>/dev/null | grep -q 'bundle ready reported' && break
    sleep 0.05
  done
  window=$(xdotool search --sync --onlyvisible --name '^Quorvel$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 1
  "$2"
  kill "$app"
  wait "$app" 2>/dev/null || true
  app=
  tail -n +$((before + 1)) "$log" >"$work/$1.log"
}
click() { # x y [pause]
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep "${3:-0.3}"
}
shot() { import -window root "$out/$1.png"; }
# Waits until the screen's pixel at x y has a colour matching the pattern (#RRGGBB): the
# program draws at its own pace, more so on a busy machine.
wait_pixel() { # x y pattern seconds
  local i colour
  for ((i = 0; i < $4 * 4; i++)); do
    colour=$(import -window root png:- 2>/dev/null | convert - -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null || true)
    [[ "$colour" =~ $3 ]] && return 0
    sleep 0.25
  done
  echo "nothing drawn at $1,$2 within $4 s" >&2
  return 1
}
dark='#[0-4][0-9A-F]{5} '
yellow='#F5C400'
wait_log() { # pattern seconds [count]
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    (($(grep -c "$1" "$log" 2>/dev/null || true) >= ${3:-1})) && return 0
    sleep 0.1
  done
  return 1
}

start_server "$api_port"
# A fresh collector with two cards: the one added last is the first tile of My cards.
token=$(curl -sf -H 'content-type: application/json' \
  -d '{"name":"Offline Tester","email":"offline@quorvel.test","password":"offline-e2e-pass","username":"offline_tester"}' \
  "$api/v1/auth/sign-up/email" | json v.token)
auth=(-H "authorization: Bearer $token" -H 'content-type: application/json')
curl -sf "${auth[@]}" -X PUT -d '{"dateOfBirth":"1990-05-01"}' "$api/v1/me/date-of-birth" >/dev/null || true
curl -sf "${auth[@]}" -d '{}' "$api/v1/me/edition-notice-seen" >/dev/null || true
sold=base4-1  # removed offline, and sold on another device meanwhile
kept=base4-10 # added twice and removed once offline
for item in $sold $kept; do
  curl -sf "${auth[@]}" -d "{\"itemId\":\"$item\",\"variant\":\"holo\"}" "$api/v1/inventory/copies" >/dev/null
  sleep 1.1 # distinct times, so that the order of the tiles is fixed
done
printf '{"quorvel.authToken":"%s"}\n' "$token" >"$data/auth.json"

# Click positions in the 1280×840 window: an empty spot of the header (the first click after
# the window is raised only focuses it), the consent banner's "Reject all", the sidebar's
# "My cards" link, and the x of the minus and plus of the first two tiles of the My cards grid.
# Their row lies lower once the offline banner gains its second line ("… changes waiting to
# sync") after the first queued change. Online, without the banner, the grid sits higher.
blank=(600 26)
consent_reject=(415 791)
consent_accept=(568 779) # beside its label
nav_my_cards=(60 154)
kept_minus_x=384
kept_plus_x=424
sold_minus_x=585
badge_x=392 # the first tile's quantity badge: the grid is drawn
badge_y_online=478
badge_y=515
tile_buttons_y=776
tile_buttons_y_queued=796

# A press of a button that the log confirms; a click the busy program did not take is
# repeated, at most twice.
press() { # x y pattern count
  local try
  for try in 1 2 3; do
    click "$1" "$2"
    wait_log "$3" 6 "$4" && return 0
    echo "press at $1,$2 not taken (try $try)" >&2
  done
  return 1
}

# The consent banner is drawn before the page takes clicks: press "Reject all" until it goes.
dismiss_consent() { # seconds to wait for the banner
  local try
  wait_pixel "${consent_accept[@]}" "$yellow" "$1" 2>/dev/null || return 0
  for try in 1 2 3 4 5; do
    click "${consent_reject[@]}" 1
    wait_pixel "${consent_accept[@]}" '#([0-9A-E]|F[0-4]|F[6-9A-F])' 2 2>/dev/null && return 0
    echo "consent banner still shown (try $try)" >&2
  done
}

online() {
  click "${blank[@]}"
  dismiss_consent 10
  click "${nav_my_cards[@]}"
  wait_pixel "$badge_x" "$badge_y_online" "$dark" 20 || true
  shot offline-0-online
  sleep 1.5 # the saved copies of the answers are written in the background
}
launch online online

# With MEASURE=1: the time from the click on "My cards" to its first tile on screen, with the
# server up and then down (answered from the saved copies), in the same run.
first_screen() { # y of the first tile's badge
  local start
  click "${blank[@]}"
  start=$(date +%s%N)
  click "${nav_my_cards[@]}" 0
  wait_pixel "$badge_x" "$1" "$dark" 20
  echo $((($(date +%s%N) - start) / 1000000)) >>"$work/first-screen"
}
up() { first_screen "$badge_y_online"; }
down() { first_screen "$badge_y"; }
if [[ -n "${MEASURE:-}" ]]; then
  for _ in 1 2 3; do launch up up; done
  stop_server
  for _ in 1 2 3; do launch down down; done
  mapfile -t ms <"$work/first-screen"
  echo "My cards first screen after the click (screen polled every ~0.25 s): server up ${ms[*]:0:3} ms, server down (saved answers) ${ms[*]:3:3} ms"
  exit 0
fi
stop_server

offline() {
  click "${blank[@]}"
  dismiss_consent 2
  click "${nav_my_cards[@]}"
  wait_pixel "$kept_plus_x" "$tile_buttons_y" "$dark" 20 || true
  shot offline-1-saved
  press $kept_plus_x $tile_buttons_y 'offline: 1 changes waiting to sync' 1
  wait_pixel "$kept_plus_x" "$tile_buttons_y_queued" "$dark" 10 || true
  press $kept_plus_x $tile_buttons_y_queued 'offline: 2 changes waiting to sync' 1
  press $kept_minus_x $tile_buttons_y_queued 'offline: 1 changes waiting to sync' 2
  press $sold_minus_x $tile_buttons_y_queued 'offline: 2 changes waiting to sync' 2
  sleep 0.5
  shot offline-2-queued
}
launch offline offline

# Another device sells the last copy while this one is offline.
start_server "$side_port"
lot=$(curl -sf "${auth[@]}" "http://127.0.0.1:$side_port/v1/inventory/items/$sold/lots" | json 'v.items[0].id')
curl -sf -H "authorization: Bearer $token" -X DELETE "http://127.0.0.1:$side_port/v1/inventory/copies/$lot" >/dev/null
stop_server

restarted() {
  wait_log 'offline: 2 changes waiting to sync' 10 3 || true
  shot offline-3-restarted
  start_server "$api_port"
  # A replay starts at the next answer from the server or within 20 seconds.
  wait_log 'offline: synced' 45 || true
  sleep 0.3
  shot offline-4-synced
}
launch restarted restarted

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
grep -q 'offline: showing saved data from' "$work/offline.log" || fail "no saved answers served offline"
grep -q 'offline: 2 changes waiting to sync' "$work/offline.log" || fail "the offline changes did not queue as two"
grep -q 'offline: 2 changes waiting to sync' "$work/restarted.log" || fail "the queue did not survive a restart"
grep -q 'offline: showing saved data from' "$work/restarted.log" || fail "no saved answers served after the restart"
grep -q 'offline: synced 1 changes' "$work/restarted.log" || fail "the add was not synced"
grep -q "conflicts: remove $sold: not_owned" "$work/restarted.log" || fail "the remove of the sold copy is no conflict"
kept_copies=$(curl -sf "${auth[@]}" "$api/v1/inventory/items/$kept/lots" | json v.quantity)
[[ "$kept_copies" == 2 ]] || fail "$kept should have 2 copies on the server, has $kept_copies"
# Each replayed write leaves one idempotency record: the add, and nothing for the conflict.
replays=$(cd "$repo/server" && node -e '
  const db = new (require("better-sqlite3"))(process.argv[1], { readonly: true });
  process.stdout.write(String(db.prepare("select count(*) n from idempotency_keys").get().n));' \
  "$(find "$work/server" -name '*.sqlite*' -o -name '*.db' | grep -v -e '-wal$' -e '-shm$' | head -1)")
[[ "$replays" == 1 ]] || fail "expected one replayed write on the server, found $replays"
grep -q '\[ERROR\]' "$log" && fail "errors in the program's log: $(grep '\[ERROR\]' "$log" | head -3)"
((failures == 0)) || {
  tail -20 "$work/restarted.log"
  exit 1
}
echo "native offline checks passed; screenshots: $out/offline-*.png"
