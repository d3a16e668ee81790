#!/usr/bin/env bash
# Runs the front end's unit tests (Vitest); ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../frontend"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
npx vitest run --reporter=default --reporter=json --outputFile="$report"
status=$?
node -e '
  const fs = require("fs");
  let r = {};
  try { r = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); } catch {}
  const passed = r.numPassedTests ?? 0;
  // A run that could not start (or crashed) counts as one failure.
  const failed = (r.numFailedTests ?? 0) + (r.numTotalTests === undefined || (process.argv[2] !== "0" && !r.numFailedTests) ? 1 : 0);
  console.log(`${passed} passed, ${failed} failed`);
' "$report" "$status"
