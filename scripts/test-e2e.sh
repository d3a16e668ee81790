#!/usr/bin/env bash
# Runs the browser end-to-end tests (node's test runner, headless Debian
# chromium against build/src/brimvale); ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../tests/e2e"

# Two files at a time: each starts its own executable, service and browser on
# free ports and temporary folders, and the suite takes half as long.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
node --test --test-concurrency=2 --test-timeout=240000 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$report" \
  ./*.test.js
status=$?
passed=$(grep -E '^# pass [0-9]+' "$report" | grep -oE '[0-9]+' || true)
failed=$(grep -E '^# fail [0-9]+' "$report" | grep -oE '[0-9]+' || true)
passed=${passed:-0}
failed=${failed:-0}
# A run that broke before reporting (or failed outside any test) counts as one failure.
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
echo "$passed passed, $failed failed"
