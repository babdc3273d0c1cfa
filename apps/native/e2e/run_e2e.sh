#!/usr/bin/env bash
# End-to-end run of the real program under Xvfb: the fixture bundle's page calls the bridge
# and reports through the log command; we read the log file, start it again to see the store
# survive, and check the start-up failures. Usage: run_e2e.sh PROGRAM
set -uo pipefail
program=$1
work=$(mktemp -d)
trap '[[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start_program HOME LOG_WAIT_PATTERN ARGS...: runs the program in its own session until the
# pattern shows up in its log file (or 90 s pass), then ends the whole session.
start_program() {
  local home=$1 pattern=$2
  shift 2
  local log="$home/data/dev.tallowin.quorvel/logs/Quorvel.log"
  HOME="$home" XDG_DATA_HOME="$home/data" setsid xvfb-run -a -n "$((300 + RANDOM % 600))" dbus-run-session -- "$program" "$@" \
    >"$home/stdout" 2>"$home/stderr" &
  local session=$!
  for _ in $(seq 1 180); do
    if [[ -f "$log" ]] && grep -q -- "$pattern" "$log"; then break; fi
    if ! kill -0 "$session" 2>/dev/null; then break; fi
    sleep 0.5
  done
  kill -TERM -- "-$session" 2>/dev/null
  wait "$session" 2>/dev/null
}

expect_line() {
  local log=$1 line=$2
  # Every line: [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message, in UTC.
  if ! grep -Eq "^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[webview\]\[INFO\] $line\$" "$log"; then
    fail "no log line matching: $line"
  fi
}

home="$work/first"
mkdir -p "$home"
start_program "$home" "e2e done" "quorvel://cards/42?lang=de" "--not-a-url" "https://example.com/"
log="$home/data/dev.tallowin.quorvel/logs/Quorvel.log"
if [[ ! -f "$log" ]]; then
  fail "no log file; stderr: $(cat "$home/stderr")"
else
  expect_line "$log" 'e2e granted answered "Quorvel"'
  expect_line "$log" 'e2e dialog refused command plugin:dialog\|message not allowed'
  expect_line "$log" 'e2e updater refused command plugin:updater\|check not allowed'
  expect_line "$log" 'e2e open-file refused command plugin:opener\|open_url not allowed for url file:///etc/passwd'
  expect_line "$log" 'e2e menu answered \{"rid":[0-9]+,"id":"e2e","kind":"text","text":"Probe","enabled":true,"accelerator":null,"icon":false\}'
  expect_line "$log" 'e2e menu-bad refused kind: expected menu, submenu, text, check, separator or predefined'
  expect_line "$log" 'e2e bad-args refused rid: expected a resource id'
  expect_line "$log" 'e2e inline-listed ran'
  expect_line "$log" 'e2e inline-unlisted blocked'
  expect_line "$log" 'e2e fetch-unlisted blocked'
  expect_line "$log" 'e2e store starts 1'
  expect_line "$log" 'e2e deep-link \["quorvel://cards/42\?lang=de"\]'
  expect_line "$log" 'e2e event e2e://ping \{"n":7\}'
  expect_line "$log" 'e2e camera answered video'
  expect_line "$log" 'e2e microphone refused NotAllowedError'
  expect_line "$log" 'e2e camera-with-microphone refused NotAllowedError'
  # Nothing but well-formed lines, and no debug records.
  if grep -Evq '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[[^]]+\]\[(ERROR|WARN|INFO)\] ' "$log"; then
    fail "malformed log line: $(grep -Ev '^\[[0-9-]{10}\]\[[0-9:]{8}\]\[[^]]+\]\[(ERROR|WARN|INFO)\] ' "$log" | head -1)"
  fi
fi
entry="$home/data/applications/dev.tallowin.quorvel-handler.desktop"
grep -q '^MimeType=x-scheme-handler/quorvel;$' "$entry" 2>/dev/null || fail "desktop entry missing or without the scheme"
grep -q "x-scheme-handler/quorvel=dev.tallowin.quorvel-handler.desktop" "$home/.config/mimeapps.list" 2>/dev/null \
  || fail "xdg-mime did not make the entry the default handler"

# A second start reads what the first saved.
start_program "$home" "e2e store starts 2" 
grep -q 'e2e store starts 2' "$log" || fail "the store value did not survive a restart"

# Start-up failures: an applications directory that cannot be created, and a missing tool.
home="$work/blocked"
mkdir -p "$home/data"
touch "$home/data/applications"
HOME="$home" XDG_DATA_HOME="$home/data" timeout 120 xvfb-run -a -n "$((300 + RANDOM % 600))" dbus-run-session -- "$program" >/dev/null 2>"$home/stderr"
status=$?
[[ $status -ne 0 ]] || fail "an unwritable applications directory did not end the program"
grep -q '^Failed to setup app: ' "$home/stderr" || fail "no set-up failure message: $(cat "$home/stderr")"

home="$work/no-tools"
mkdir -p "$home/bin"
HOME="$home" XDG_DATA_HOME="$home/data" timeout 120 xvfb-run -a -n "$((300 + RANDOM % 600))" dbus-run-session -- env PATH="$home/bin" "$program" \
  >/dev/null 2>"$home/stderr"
status=$?
[[ $status -ne 0 ]] || fail "a missing update-desktop-database did not end the program"
grep -q '^Failed to setup app: update-desktop-database: ' "$home/stderr" || fail "unexpected message: $(cat "$home/stderr")"

# Without a display the application cannot be built.
home="$work/no-display"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/data" timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY "$program" >/dev/null 2>"$home/stderr"
status=$?
[[ $status -ne 0 ]] || fail "the program ran without a display"
grep -q '^error while running Quorvel: ' "$home/stderr" || fail "unexpected message: $(cat "$home/stderr")"

if ((failures)); then
  echo "$failures end-to-end check(s) failed"
  exit 1
fi
echo "end-to-end checks passed"
