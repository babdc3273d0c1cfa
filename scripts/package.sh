#!/usr/bin/env bash
# Builds the installable Debian package of the program into dist/: the release build of the
# program with its desktop entry, icon and AppStream metadata, depending on the libraries it
# links and on the fonts that show every catalogue language (Japanese and Chinese, Thai).
#   scripts/package.sh                 build the package
#   scripts/package.sh --check FILE    validate a built package's metadata and contents
set -euo pipefail
cd "$(dirname "$0")/.."

# Whatever the linked libraries need comes from dpkg-shlibdeps; these the program needs at run time.
RUNTIME_DEPENDS="xdg-utils, desktop-file-utils, ca-certificates, fonts-dejavu-core, fonts-noto-cjk, fonts-thai-tlwg"

check() {
  local deb=$1 root
  root=$(mktemp -d)
  trap 'rm -rf "$root"' RETURN
  dpkg-deb --info "$deb" >/dev/null
  dpkg-deb -x "$deb" "$root"
  for path in usr/bin/quorvel usr/share/applications/dev.tallowin.quorvel.desktop \
    usr/share/metainfo/dev.tallowin.quorvel.metainfo.xml usr/share/icons/hicolor/256x256/apps/dev.tallowin.quorvel.png; do
    [[ -e "$root/$path" ]] || { echo "package lacks /$path" >&2; return 1; }
  done
  desktop-file-validate "$root/usr/share/applications/dev.tallowin.quorvel.desktop"
  appstreamcli validate --no-net --explain "$root/usr/share/metainfo/dev.tallowin.quorvel.metainfo.xml" >/dev/null
  # Every library the program links must be found on the system the package installs onto.
  if LD_LIBRARY_PATH='' ldd "$root/usr/bin/quorvel" | grep -q 'not found'; then
    echo "the program links libraries that are not installed" >&2
    return 1
  fi
  echo "package ok: $deb"
}

if [[ ${1:-} == --check ]]; then
  check "$2"
  exit
fi

build=${QUORVEL_PACKAGE_BUILD:-build-package}
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
web_dist=${QUORVEL_WEB_DIST:-$PWD/web/dist-native}

# A release passes the public halves of its keys; otherwise the program keeps the production keys.
# A key a release set earlier in the same build directory never outlives that release.
keys=()
for name in QUORVEL_OTA_PUBLIC_KEY QUORVEL_UPDATER_PUBKEY; do
  if [[ -n ${!name:-} ]]; then keys+=("-D$name=${!name}"); else keys+=("-U$name"); fi
done
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUORVEL_WEB_DIST="$web_dist" \
  -DQUORVEL_API_ORIGIN="${QUORVEL_API_ORIGIN:-https://api.quorvel.app}" \
  -DQUORVEL_CONTENT_ORIGIN="${QUORVEL_CONTENT_ORIGIN:-https://cdn.quorvel.app}" "${keys[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel

stage=$(realpath -m "$build/stage")
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --strip >/dev/null

# dpkg-shlibdeps reads the package's name from a control file in the directory it runs in.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debian"
printf 'Source: quorvel\n\nPackage: quorvel\nArchitecture: any\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O -e"$stage/usr/bin/quorvel" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: quorvel
Version: $version
Architecture: $arch
Maintainer: Quorvel <support@quorvel.app>
Section: utils
Priority: optional
Homepage: https://quorvel.app
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $shlibs, $RUNTIME_DEPENDS
Description: Track, value and trade your trading cards
 Quorvel keeps trading cards, sealed products, binders, collections, wishlists
 and decks in one place, follows the value of the collection, and lets
 collectors trade with each other on a board with offers, deals and chat.
CONTROL

mkdir -p dist
deb="dist/quorvel_${version}_${arch}.deb"
dpkg-deb --build --root-owner-group "$stage" "$deb" >/dev/null
check "$deb"
