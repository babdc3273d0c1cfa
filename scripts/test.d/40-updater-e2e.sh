#!/usr/bin/env bash
# The native self-update end to end under Xvfb: a variant of the program that reads its
# update feed from a local HTTPS content server (trusting a test certificate authority)
# shows the real update prompt, in German because LANG=de_DE.UTF-8, and not before ten
# seconds have passed. The screenshot is left at build-updater-e2e/update-prompt.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-updater-e2e
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Certificates, keys and the bundle live in the build directory so that a second run only
# rebuilds what the new port changes.
pki=$build/pki
mkdir -p "$pki" "$build/bundle"
if [[ ! -s $pki/server.pem ]]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 -subj '/CN=Quorvel Test CA' \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
    -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
    -keyout "$pki/server.key" -out "$pki/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$pki/server.ext"
  openssl x509 -req -days 3650 -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
    -extfile "$pki/server.ext" -out "$pki/server.pem" 2>/dev/null
fi
if [[ ! -s $pki/updater.pub ]]; then
  minisign -G -W -p "$pki/updater.pub" -s "$pki/updater.key" </dev/null >/dev/null
fi
cat >"$build/bundle/quorvel-bundle.json" <<'JSON'
{"bundleVersion":"1.58.0+e2e","createdAt":"2026-12-12T10:00:00.000Z"}
JSON
cat >"$build/bundle/index.html" <<'HTML'
<!doctype html><html><head><meta charset="utf-8"><title>Quorvel</title></head>
<body style="background:#1d2a3a;color:#fff;font:24px sans-serif"><p>Quorvel self-update test</p></body></html>
HTML

port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
origin=https://127.0.0.1:$port
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_WERROR=OFF \
  -DQUORVEL_CONTENT_ORIGIN="$origin" \
  -DQUORVEL_UPDATER_PUBKEY="$(base64 -w0 "$pki/updater.pub")" \
  -DQUORVEL_UPDATER_TEST_CA_FILE="$pki/ca.pem" \
  -DQUORVEL_WEB_DIST="$build/bundle" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel quorvel-publish >/dev/null

# Publish 1.58.1 with our own publishing tool. The new "AppImage" only records that the
# restart started it, with which arguments.
downloads=$work/www/quorvel-production-catalog/downloads/linux
mkdir -p "$downloads"
printf '#!/bin/sh\necho "restarted as $0 $*" >"%s/restarted"\n' "$work" >"$downloads/Quorvel-1.58.1-x86_64.AppImage"
"$build/bin/quorvel-publish" native-feed --package "$downloads/Quorvel-1.58.1-x86_64.AppImage" --version 1.58.1 \
  --url "$origin/quorvel-production-catalog/downloads/linux/Quorvel-1.58.1-x86_64.AppImage" \
  --key "$pki/updater.key" --out "$downloads" >/dev/null

node tools/content-server/server.mjs --root "$work/www" --port "$port" \
  --tls-cert "$pki/server.pem" --tls-key "$pki/server.key" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q '^listening on' "$work/server.log" && break; sleep 0.1; done

# The "running AppImage" is a copy of the test program: the restart starts this file.
cp "$build/bin/quorvel" "$work/Quorvel.AppImage"

cat >"$work/inner.sh" <<INNER
set -u
unset LC_ALL LC_MESSAGES
export LANG=de_DE.UTF-8 APPIMAGE=$work/Quorvel.AppImage XDG_DATA_HOME=$work/data
start=\$(date +%s)
"$work/Quorvel.AppImage" quorvel://e2e >"$work/program.log" 2>&1 &
program=\$!
seen=
for _ in \$(seq 120); do
  if LC_ALL=C.UTF-8 xwininfo -root -tree 2>/dev/null | grep -q 'Update verf'; then seen=\$((\$(date +%s) - start)); break; fi
  sleep 0.5
done
echo "\$seen" >"$work/seen"
[ -n "\$seen" ] || exit 0
sleep 1
import -window root "$build/update-prompt.png"
cmp -s "$build/bin/quorvel" "$work/Quorvel.AppImage" && touch "$work/unchanged-while-asking"

# Accept: Return activates the default button, "Installieren".
dialog=\$(xdotool search --name 'Update verf' | head -n 1)
xdotool windowfocus --sync "\$dialog" key Return
for _ in \$(seq 120); do
  [ -e "$work/restarted" ] && break
  sleep 0.5
done
kill \$program 2>/dev/null
wait \$program 2>/dev/null
INNER
xvfb-run -a -s "-screen 0 1400x950x24" dbus-run-session -- bash "$work/inner.sh" >"$work/session.log" 2>&1

seen=$(cat "$work/seen")
fail() {
  echo "updater e2e: $1" >&2
  sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}
[[ -n $seen ]] || fail "no window titled \"Update verfügbar\" appeared"
((seen >= 10)) || fail "the prompt appeared after $seen s, before the ten-second delay"
[[ -e $work/unchanged-while-asking ]] || fail "the AppImage changed before the prompt was answered"
grep -q 'update check failed' "$work/program.log" && fail "the check cycle logged a failure"
grep -q '\[INFO\] updated to 1.58.1, restarting' "$work/program.log" || fail "no \"updated to 1.58.1, restarting\" line"
cmp -s "$downloads/Quorvel-1.58.1-x86_64.AppImage" "$work/Quorvel.AppImage" || fail "the AppImage was not replaced"
[[ -x $work/Quorvel.AppImage ]] || fail "the new AppImage is not executable"
grep -qx "restarted as $work/Quorvel.AppImage quorvel://e2e" "$work/restarted" 2>/dev/null \
  || fail "the new AppImage was not started with the same arguments"
echo "updater e2e: German prompt after $seen s, AppImage replaced and restarted; screenshot at $build/update-prompt.png"
