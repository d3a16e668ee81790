#!/usr/bin/env bash
# Runs the front end's checks: ESLint, the floor check (dependency-cruiser with
# .dependency-cruiser.mjs: no import circles, no import up a floor) and the type
# check (one pass or failure each) and the unit tests (Vitest); ends with
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../frontend"

checks_passed=0
checks_failed=0
for check in "npx eslint ." "npx depcruise src --config .dependency-cruiser.mjs" "npx tsc --noEmit"; do
  if $check; then checks_passed=$((checks_passed + 1)); else checks_failed=$((checks_failed + 1)); fi
done

report=$(mktemp)
trap 'rm -f "$report"' EXIT
npx vitest run --reporter=default --reporter=json --outputFile="$report"
status=$?
node -e '
  const fs = require("fs");
  let r = {};
  try { r = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); } catch {}
  const passed = (r.numPassedTests ?? 0) + Number(process.argv[3]);
  // A run that could not start (or crashed) counts as one failure.
  const failed = (r.numFailedTests ?? 0) + (r.numTotalTests === undefined || (process.argv[2] !== "0" && !r.numFailedTests) ? 1 : 0) + Number(process.argv[4]);
  console.log(`${passed} passed, ${failed} failed`);
' "$report" "$status" "$checks_passed" "$checks_failed"
