#!/usr/bin/env bash
# Installs every Debian package the build, the tests and `make run` need.
# Quick when everything is already there: only missing packages are fetched.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libssl-dev libarchive-dev nlohmann-json3-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  xvfb xauth dbus dbus-x11 imagemagick x11-apps x11-utils xdotool
  desktop-file-utils appstream xdg-utils procps
  minisign openssl curl wrk
  chromium fonts-dejavu-core
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-jpn
  postgresql
  nodejs npm
  python3
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# Node and npm may come from outside Debian on a build machine; only ask apt for them when absent.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
