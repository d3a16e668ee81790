#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ and runs each one for the given
# number of seconds (default 60). Inputs found go to build-fuzz/corpus/<target>,
# crashes to build-fuzz/crashes/. Exit status 1 when a target failed.
#   scripts/fuzz.sh [seconds]
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

seconds=${1:-60}
build_fuzz_targets || exit 1
status=0
for target in $(fuzz_target_names); do
  echo "== $target: $seconds s"
  mkdir -p "build-fuzz/corpus/$target"
  run_fuzz_target "$target" -max_total_time="$seconds" "build-fuzz/corpus/$target" || status=1
done
exit $status
