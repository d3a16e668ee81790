#!/usr/bin/env bash
# Installs every Debian and npm package Brimvale needs to build, run and test.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost1.81-dev nlohmann-json3-dev libsqlite3-dev libbrotli-dev
  libarchive-dev zlib1g-dev libzstd-dev libmodbus-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libjwt-dev libpq-dev postgresql sqlite3 xdotool
  clang libclang-rt-14-dev
  python3 python3-pymodbus python3-serial python3-serial-asyncio
  xvfb xauth x11-utils chromium
  # Korean, Japanese and Chinese screens need a CJK font in the test browser.
  fonts-wqy-microhei
  # The hand-over controls are emoji; without a colour emoji font they show as boxes.
  fonts-noto-color-emoji
  7zip zip unzip zstd
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine may already carry a newer Node.js than Debian's; keep it.
if command -v node >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Front end and the JavaScript test peers (snap7 server, nodes7 client, browser driver).
if [ -f frontend/package.json ]; then
  (cd frontend && npm ci --no-audit --no-fund)
fi
if [ -f tests/peers/package.json ]; then
  (cd tests/peers && npm ci --no-audit --no-fund)
fi
if [ -f tests/e2e/package.json ]; then
  (cd tests/e2e && npm ci --no-audit --no-fund)
fi
