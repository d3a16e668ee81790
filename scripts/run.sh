#!/usr/bin/env bash
# Sets up, builds and starts Brimvale. Extra arguments go to the executable
# (for example --browser --port 1430).
# When no hosted service answers on 127.0.0.1:54321 (the interface's default),
# a local brimvale-cloud is started for the run, with its data in the
# application-data folder and the shipped presets loaded, and stopped again
# when the application exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only what this script starts; scripts/test.sh builds everything.
bash scripts/build.sh brimvale brimvale-cloud

cloud_pid=""
stop_cloud() {
  if [ -n "$cloud_pid" ]; then
    kill "$cloud_pid" 2>/dev/null || true
    wait "$cloud_pid" 2>/dev/null || true
  fi
}
trap stop_cloud EXIT

if ! (exec 3<>/dev/tcp/127.0.0.1/54321) 2>/dev/null; then
  cloud_data="${XDG_DATA_HOME:-$HOME/.local/share}/com.tandrix.brimvale/cloud"
  mkdir -p "$cloud_data"
  build/service/brimvale-cloud --data "$cloud_data" load-presets service/presets/default-presets.json >/dev/null
  cloud_log="$cloud_data/service.log"
  build/service/brimvale-cloud --data "$cloud_data" --port 54321 >"$cloud_log" 2>&1 &
  cloud_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^Brimvale cloud is running' "$cloud_log" 2>/dev/null && break
    kill -0 "$cloud_pid" 2>/dev/null || { cat "$cloud_log" >&2; exit 1; }
    sleep 0.1
  done
  head -n 1 "$cloud_log"
fi

build/src/brimvale "$@"
