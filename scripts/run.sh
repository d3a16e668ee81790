#!/usr/bin/env bash
# Sets up, builds and starts Brimvale. Extra arguments go to the executable
# (for example --browser --port 1430).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/src/brimvale "$@"
