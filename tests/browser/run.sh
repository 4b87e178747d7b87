#!/usr/bin/env bash
# The browser tests of the setup page and the proof page: installs the pinned playwright-core into node_modules here
# (it downloads no browser: the system's chromium is driven) and runs the test with node's own
# test runner against the stamp program of a build folder.
#
#   tests/browser/run.sh [BUILD_DIR]      (default: build)
#
# Needs: node (20 or later) and npm, chromium (Debian package "chromium"). The screenshots go to
# BUILD_DIR/browser-test/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

for tool in node npm chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "browser test: $tool is missing (apt-get install -y chromium nodejs npm)" >&2
    exit 1
  fi
done
if [ ! -x "$build/src/app/stamp" ]; then
  echo "browser test: $build/src/app/stamp is not built" >&2
  exit 1
fi

cd "$here"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -f node_modules/playwright-core/package.json ] ||
   ! node -e 'process.exit(require("./node_modules/playwright-core/package.json").version === require("./package-lock.json").packages["node_modules/playwright-core"].version ? 0 : 1)'; then
  npm ci --no-audit --no-fund --loglevel=error
fi

mkdir -p "$build/browser-test"
STAMP_BIN="$build/src/app/stamp" STAMP_WEB_DIR="$root/web" STAMP_TEST_OUT="$build/browser-test" \
  node --test --test-reporter=spec setup_dialog.test.mjs proof.test.mjs
