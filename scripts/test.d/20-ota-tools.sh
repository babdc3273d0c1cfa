#!/usr/bin/env bash
# The publishing tool and the local content server together: a published bundle and
# pointer are served at the production paths, byte for byte, and nothing else is.
set -euo pipefail
cd "$(dirname "$0")/../.."
publish="${QUORVEL_PUBLISH:-$PWD/build-asan/bin/quorvel-publish}"
# shellcheck source=scripts/lib/scratch.sh
source scripts/lib/scratch.sh
use_scratch
fail() { echo "20-ota-tools: $*" >&2; exit 1; }

mkdir -p "$work/www/assets" "$work/root/quorvel-production-catalog/ota/production/bundles"
printf '<!doctype html><script>abc</script>' >"$work/www/index.html"
printf 'console.log(1)\n' >"$work/www/assets/app.js"
ota="$work/root/quorvel-production-catalog/ota/production"

public_key=$("$publish" keygen --secret-out "$work/key")
[[ ${#public_key} -eq 44 ]] || fail "public key is not 44 characters: $public_key"
[[ $(stat -c %a "$work/key") == 600 ]] || fail "secret key file is not private"
if "$publish" keygen --secret-out "$work/key" 2>/dev/null; then fail "keygen overwrote a key"; fi

bundle_args=(--www "$work/www" --version 1.60.0+build.1 --created-at 2026-04-01T10:00:00.000Z
  --app-version 4.2.0 --native-api-level 2 --min-native-version 1.58.0 --key "$work/key")
"$publish" bundle "${bundle_args[@]}" --out "$ota/bundles/b.tar.gz" --url bundles/b.tar.gz >"$work/facts.json"
"$publish" bundle "${bundle_args[@]}" --out "$work/again.tar.gz" >/dev/null
cmp -s "$ota/bundles/b.tar.gz" "$work/again.tar.gz" || fail "the same tree gave different archives"
grep -q '"url": "bundles/b.tar.gz"' "$work/facts.json" || fail "facts lack the url"
grep -q "\"sha256\": \"$(sha256sum "$ota/bundles/b.tar.gz" | cut -d' ' -f1)\"" "$work/facts.json" || fail "facts lack the archive's sha256"
grep -q "\"size\": $(stat -c %s "$ota/bundles/b.tar.gz")," "$work/facts.json" || fail "facts lack the archive's size"
[[ $(tar tzf "$ota/bundles/b.tar.gz" | tr '\n' ' ') == "manifest.json manifest.sig www/assets/app.js www/index.html " ]] || fail "unexpected archive entries"

"$publish" pointer --key "$work/key" --issued-at 2026-04-01T10:00:05.000Z --bundle "$work/facts.json" --out "$ota/latest.json"
grep -q '\\"issuedAt\\":\\"2026-04-01T10:00:05.000Z\\"' "$ota/latest.json" || fail "pointer lacks issuedAt"
"$publish" pointer --key "$work/key" --issued-at 2026-04-01T10:00:06.000Z --bundle "$work/facts.json" --rollback --out "$work/rollback.json"
grep -q '\\"rollbackTo\\":\\"1.60.0+build.1\\"' "$work/rollback.json" || fail "rollback pointer lacks rollbackTo"
"$publish" pointer --key "$work/key" --issued-at now --disabled --out "$work/disabled.json"
grep -q '\\"disabled\\":true' "$work/disabled.json" || fail "disabled pointer lacks disabled"
if "$publish" pointer --key "$work/key" --issued-at yesterday --disabled --out "$work/bad.json" 2>"$work/err"; then fail "accepted a bad issuedAt"; fi
grep -q 'refusing to publish: invalid timestamp "yesterday"' "$work/err" || fail "unexpected refusal: $(cat "$work/err")"

# The page hashes the browser tests' server takes: the inline scripts in document order, none
# for an external script.
printf '<!doctype html><script>one()</script><script src="/assets/app.js"></script><script type=module>two()</script>' >"$work/page.html"
hash_source() { printf "'sha256-%s'" "$(printf '%s' "$1" | openssl dgst -sha256 -binary | base64)"; }
[[ $("$publish" page-hashes "$work/page.html") == "$(hash_source 'one()')"$'\n'"$(hash_source 'two()')" ]] ||
  fail "unexpected page hashes: $("$publish" page-hashes "$work/page.html")"
printf '<script src="/assets/app.js"></script>' >"$work/external.html"
[[ -z $("$publish" page-hashes "$work/external.html") ]] || fail "an external script was hashed"
if "$publish" page-hashes "$work/missing.html" 2>/dev/null; then fail "hashed a missing page"; fi

# The content server on a port of its own choosing.
ln -s /etc "$work/root/escape"
start_content_server "$work/root"
[[ $base == http://127.0.0.1:* ]] || fail "server did not announce itself: $(cat "$work/server.out")"

status() { curl -s -o /dev/null -w '%{http_code}' --path-as-is "$@"; }
curl -sf "$base/quorvel-production-catalog/ota/production/latest.json" | cmp -s - "$ota/latest.json" || fail "latest.json differs"
curl -sf "$base/quorvel-production-catalog/ota/production/bundles/b.tar.gz" | cmp -s - "$ota/bundles/b.tar.gz" || fail "archive differs"
[[ $(curl -s -o /dev/null -w '%{content_type}' "$base/quorvel-production-catalog/ota/production/latest.json") == application/json ]] || fail "latest.json content type"
[[ $(curl -s -o /dev/null -w '%{content_type}' "$base/quorvel-production-catalog/ota/production/bundles/b.tar.gz") == application/gzip ]] || fail "archive content type"
curl -sfI "$base/quorvel-production-catalog/ota/production/bundles/b.tar.gz" | grep -qi "^content-length: $(stat -c %s "$ota/bundles/b.tar.gz")" || fail "HEAD lacks the length"
for path in /quorvel-production-catalog/ota/production/ /missing.json /escape/passwd /../etc/passwd /%2e%2e/etc/passwd /quorvel-production-catalog%2fota; do
  [[ $(status "$base$path") == 404 ]] || fail "$path was not refused"
done
[[ $(status -X POST "$base/quorvel-production-catalog/ota/production/latest.json") == 405 ]] || fail "POST was not refused"
echo "publishing tool and content server: ok"
