#!/usr/bin/env bash
# Runs the protocol client benchmarks once and prints each client's reads per
# second with the ratio to its anchor from that same run.
# Usage: tests/bench/protocol_bench.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
cmake --build "$build" --target protocol_bench modbus_peer_server >/dev/null
"$build/tests/protocol_bench" --benchmark_format=json 2>/dev/null | /usr/bin/python3 tests/bench/protocol_bench_report.py
