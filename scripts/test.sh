#!/usr/bin/env bash
# Sets up, builds and runs every test runner; ends with one line
# "N passed, N failed" summed over all runners. Exit status 0 only when
# nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "0 passed, 1 failed"; exit 1; }
bash scripts/build.sh || { echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
add() { passed=$((passed + $1)); failed=$((failed + $2)); }

# C++ unit and integration tests (GoogleTest through ctest).
ctest_log=$(mktemp)
(cd build && ctest --output-on-failure -j 2 --timeout 300) 2>&1 | tee "$ctest_log"
total=$(grep -oE 'tests failed out of [0-9]+' "$ctest_log" | grep -oE '[0-9]+$' || echo 0)
bad=$(grep -oE '[0-9]+ tests failed out of' "$ctest_log" | grep -oE '^[0-9]+' || echo 0)
if [ "${total:-0}" -eq 0 ] && ! grep -q '100% tests passed' "$ctest_log"; then
  add 0 1
else
  add $((total - bad)) "$bad"
fi

# The floor check of src/ and service/, front-end unit tests, browser
# end-to-end tests and the fuzz targets (built with clang, run briefly over
# their seeds) report their own counts.
runner_log=$(mktemp)
trap 'rm -f "$ctest_log" "$runner_log"' EXIT
for runner in scripts/test-floors.sh scripts/test-frontend.sh scripts/test-e2e.sh scripts/test-fuzz.sh; do
  [ -f "$runner" ] || continue
  # The runner's own report goes to the log as well, so a failure can be read there.
  bash "$runner" | tee "$runner_log"
  counts=$(tail -n 1 "$runner_log")
  if [[ "$counts" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    add "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  else
    echo "$runner did not report its counts: $counts"
    add 0 1
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
