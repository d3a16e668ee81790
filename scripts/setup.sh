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

# One dpkg-query for the whole list: one call per package took seconds.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
declare -A have=()
while read -r name status; do
  [ "$status" = ii ] && have[$name]=1
done <<<"$installed"
missing=()
for p in "${packages[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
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

# Front end and the JavaScript test peers (snap7 server, nodes7 client,
# browser driver). npm ci runs only when node_modules was not installed from
# this lock file by this Node.js (a stamp in node_modules records both):
# reinstalling unchanged packages took most of a start.
node_version=$(node --version)
npm_ci() {
  local dir=$1
  [ -f "$dir/package.json" ] || return 0
  local stamp="$dir/node_modules/.installed-from" want
  want="$(sha256sum <"$dir/package-lock.json" | cut -d' ' -f1) node $node_version"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
  (cd "$dir" && npm ci --no-audit --no-fund)
  echo "$want" >"$stamp"
}
npm_ci frontend
npm_ci tests/peers
npm_ci tests/e2e
