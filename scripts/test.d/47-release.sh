#!/usr/bin/env bash
# A release end to end: two releases signed with keys made for the test go into a publish tree
# that the local content server serves. The program of the first release, unpacked from its
# Debian package, finds the second release's bundle on its next check and serves it from the
# start after, as an installed program in users' hands would. (Both releases carry the same
# program version, so the package's download address, which must be HTTPS, is never fetched.)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export QUORVEL_PACKAGE_BUILD=$root/build-package-e2e

port=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
origin=http://127.0.0.1:$port
bundles=$root/apps/native/plugins/quorvel-ota/e2e/make_bundle.sh

# The release keys, made as the key ceremony makes them.
publish=${QUORVEL_PUBLISH:-$root/build-asan/bin/quorvel-publish}
mkdir -p "$work/keys"
"$publish" keygen --secret-out "$work/keys/ota.key" --updater-out "$work/keys" | head -n 1 >"$work/keys/ota.pub"

release() {
  "$bundles" "$work/www-$1" "$1" "$2" yes no
  scripts/release.sh --keys "$work/keys" --out "$work/publish" --www "$work/www-$1" --content-origin "$origin" \
    --download-origin "https://127.0.0.1:$port" >"$work/release-$1.log" 2>&1 || { tail -30 "$work/release-$1.log"; exit 1; }
}
release 1.58.0+r1 2026-12-01T10:00:00.000Z
dpkg-deb -x "$work/publish/quorvel-production-catalog/downloads/linux/quorvel_"*.deb "$work/installed"
release 1.58.0+r2 2026-12-02T10:00:00.000Z
for file in ota/production/latest.json ota/production/bundle-1.58.0+r2.tar.gz downloads/linux/update.json; do
  [[ -s $work/publish/quorvel-production-catalog/$file ]] || { echo "FAIL: the release left no $file"; exit 1; }
done

node tools/content-server/server.mjs --root "$work/publish" --port "$port" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q '^listening on' "$work/server.log" && break; sleep 0.1; done

# Runs the installed program until its log holds every given line (or 60 s pass).
start() {
  local log=$work/data/dev.tallowin.quorvel/logs/Quorvel.log
  rm -f "$log"
  cat >"$work/inner.sh" <<INNER
export XDG_DATA_HOME=$work/data HOME=$work/home LANG=C.UTF-8
"$work/installed/usr/bin/quorvel" >"$work/program.log" 2>&1 &
program=\$!
for _ in \$(seq 120); do
  missing=
  for line in "\$@"; do grep -qF -- "\$line" "$log" 2>/dev/null || missing=1; done
  [[ -z \$missing ]] && break
  sleep 0.5
done
kill \$program; wait \$program 2>/dev/null
INNER
  xvfb-run -a dbus-run-session -- bash "$work/inner.sh" "$@" >/dev/null 2>&1 || true
  for line in "$@"; do
    grep -qF -- "$line" "$log" || { echo "FAIL: the installed program never logged: $line"; tail -20 "$log"; exit 1; }
  done
}
mkdir -p "$work/home"
start "OTA: serving the embedded bundle 1.58.0+r1" "OTA check: bundle 1.58.0+r2 runs from the next start"
start "OTA: serving bundle 1.58.0+r2"
echo "release: the first release's program picked up the second release's bundle"
