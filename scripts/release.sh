#!/usr/bin/env bash
# One release in one command: the web client signed and published as the over-the-air bundle
# of the production channel with its pointer, and the native Debian package built around the
# same bundle with its signed native update feed, all written into a publish tree laid out as
# the content server serves it (copy the tree to the content server's root to go live).
#
#   scripts/release.sh --keys DIR --out DIR [--content-origin URL] [--api-origin URL] [--www DIR]
#
#   --keys DIR    the release keys (see "Keys" in README.md): ota.key and ota.pub made by
#                 `quorvel-publish keygen`, updater.key and updater.pub, the minisign pair
#   --out DIR     the publish tree; DIR/quorvel-production-catalog/ota/production receives the
#                 bundle and latest.json, DIR/quorvel-production-catalog/downloads/linux the
#                 package, its signature and update.json
#   --www DIR     release this built bundle tree instead of building the web client
#   --download-origin URL   where devices download the package (HTTPS; default: the content origin)
set -euo pipefail
cd "$(dirname "$0")/.."

keys='' out='' www='' download_origin=''
content_origin=${QUORVEL_CONTENT_ORIGIN:-https://cdn.quorvel.app}
api_origin=${QUORVEL_API_ORIGIN:-https://api.quorvel.app}
while (($#)); do
  case $1 in
    --keys) keys=$2 ;;
    --out) out=$2 ;;
    --www) www=$2 ;;
    --content-origin) content_origin=$2 ;;
    --api-origin) api_origin=$2 ;;
    --download-origin) download_origin=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ -n $keys && -n $out ]] || { sed -n 7,16p "$0" >&2; exit 2; }
download_origin=${download_origin:-$content_origin}
for file in ota.key ota.pub updater.key updater.pub; do
  [[ -s $keys/$file ]] || { echo "missing release key $keys/$file" >&2; exit 1; }
done

app_version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Devices tell bundles apart by their exact version and order them by creation time; every
# release gets a version of its own.
if [[ -z $www ]]; then
  QUORVEL_BUNDLE_VERSION="$app_version+r$(date -u +%Y%m%d%H%M%S)" QUORVEL_API_ORIGIN=$api_origin \
    QUORVEL_CONTENT_ORIGIN=$content_origin scripts/build-web.sh
  www=$PWD/web/dist-native
fi
www=$(cd "$www" && pwd)
version=$(node -p 'require(process.argv[1]).bundleVersion' "$www/quorvel-bundle.json")
created=$(node -p 'require(process.argv[1]).createdAt' "$www/quorvel-bundle.json")
level=$(node -p 'require(process.argv[1]).nativeApiLevel ?? 2' "$www/quorvel-bundle.json")

# The program trusts exactly the public halves of the keys this release is signed with.
build=${QUORVEL_PACKAGE_BUILD:-build-package}
export QUORVEL_PACKAGE_BUILD=$build QUORVEL_WEB_DIST=$www QUORVEL_API_ORIGIN=$api_origin
export QUORVEL_CONTENT_ORIGIN=$content_origin
QUORVEL_OTA_PUBLIC_KEY=$(head -n 1 "$keys/ota.pub")
QUORVEL_UPDATER_PUBKEY=$(base64 -w0 "$keys/updater.pub")
export QUORVEL_OTA_PUBLIC_KEY QUORVEL_UPDATER_PUBKEY
scripts/package.sh
cmake --build "$build" -j "$(nproc)" --target quorvel-publish >/dev/null
publish=$build/bin/quorvel-publish

ota=$out/quorvel-production-catalog/ota/production
downloads=$out/quorvel-production-catalog/downloads/linux
mkdir -p "$ota" "$downloads"
facts=$(mktemp)
trap 'rm -f "$facts"' EXIT
"$publish" bundle --www "$www" --version "$version" --created-at "$created" --app-version "$app_version" \
  --native-api-level "$level" --key "$keys/ota.key" --out "$ota/bundle-$version.tar.gz" >"$facts"
"$publish" pointer --key "$keys/ota.key" --issued-at now --bundle "$facts" --out "$ota/latest.json"

deb=quorvel_${app_version}_$(dpkg --print-architecture).deb
cp "dist/$deb" "$downloads/$deb"
"$publish" native-feed --package "$downloads/$deb" --version "$app_version" \
  --url "$download_origin/quorvel-production-catalog/downloads/linux/$deb" --key "$keys/updater.key" \
  --out "$downloads" >/dev/null
echo "released bundle $version and package $app_version into $out"
