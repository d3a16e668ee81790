#!/usr/bin/env bash
# Configures and builds everything into build/ (front end first: it is embedded).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f frontend/package.json ]; then
  (cd frontend && npm run build --silent)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
