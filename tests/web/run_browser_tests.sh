#!/bin/sh
# The web page's tests in headless Chromium: run_browser_tests.sh SITE PROGRAM.
# Installs the pinned test dependencies (npm ci) when they are missing. Exits 77
# (skipped) when Chromium or node cannot be found.
set -eu
site=$(cd "$1" && pwd)
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null 2>&1 || { echo "web tests skipped: node is not installed" >&2; exit 77; }
command -v chromium >/dev/null 2>&1 ||
  { echo "web tests skipped: chromium is not on PATH (apt-get install chromium)" >&2; exit 77; }
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/axe-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
THERMEXP_SITE="$site" THERMEXP_PROGRAM="$program" node --test --test-concurrency=1 "$here/browser_test.mjs" \
  "$here/console_test.mjs"
