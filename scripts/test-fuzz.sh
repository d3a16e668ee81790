#!/usr/bin/env bash
# CI check of the fuzz targets: builds every one (clang, build-fuzz/) and runs
# each for a fixed number of runs over its committed seeds, so a target that
# no longer builds or crashes on its seeds fails. Ends with one line
# "N passed, N failed": one result per target, a failed build counts as one.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

runs=${FUZZ_RUNS:-2000}
if ! build_fuzz_targets; then
  echo "0 passed, 1 failed"
  exit 1
fi
passed=0
failed=0
for target in $(fuzz_target_names); do
  scratch=$(mktemp -d)
  log="build-fuzz/$target.log"
  if run_fuzz_target "$target" -runs="$runs" -seed=1 "$scratch" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz $target: passed"
  else
    failed=$((failed + 1))
    echo "fuzz $target: FAILED (log $log)"
    tail -n 40 "$log"
  fi
  rm -rf "$scratch"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
