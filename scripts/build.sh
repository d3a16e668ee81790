#!/usr/bin/env bash
# Configures and builds into build/ (front end first: it is embedded).
# Without arguments everything is built; with target names only those
# (for example: bash scripts/build.sh brimvale brimvale-cloud).
set -euo pipefail
cd "$(dirname "$0")/.."

# The interface is rebuilt only when its inputs changed since the last build
# (the stamp holds a hash of them) or its output is missing: an unchanged
# rebuild also gave every embedded file a new time, which relinked every
# executable.
frontend_inputs_hash() {
  (cd frontend && find index.html package.json package-lock.json tsconfig.json vite.config.ts src public \
    -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
}
if [ -f frontend/package.json ]; then
  stamp=build/frontend-inputs.sha256
  inputs=$(frontend_inputs_hash)
  if [ ! -f frontend/dist/index.html ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$inputs" ]; then
    (cd frontend && npm run build --silent)
    mkdir -p build
    echo "$inputs" >"$stamp"
  fi
fi

# Ninja re-runs CMake by itself when a CMakeLists.txt changes.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build build --target "$@"
else
  cmake --build build
fi
