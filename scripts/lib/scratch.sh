# shellcheck shell=bash
# Pieces the test and bench scripts share: a scratch folder that goes away on exit, with the
# local content server it may have started, and best-of-five timing. Sourced from the
# repository root.

# Sets $work to a new scratch folder and removes it on exit, stopping the content server first
# when one was started.
use_scratch() {
  work=$(mktemp -d)
  server_pid=
  trap stop_scratch EXIT
}

stop_scratch() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Starts the local content server over the folder $1 on a port of its own choosing and sets
# $base to the address it announces (empty when it announced none within five seconds).
start_content_server() {
  node tools/content-server/server.mjs --root "$1" --port 0 >"$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.1; done
  # shellcheck disable=SC2034 # read by the script that sourced this file
  base=$(sed -n 's/^listening on //p' "$work/server.out" | head -1)
}

# Runs the command five times and prints the fastest run in nanoseconds.
best() {
  local best_ns="" start end elapsed
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [[ -z $best_ns || $elapsed -lt $best_ns ]]; then best_ns=$elapsed; fi
  done
  echo "$best_ns"
}
