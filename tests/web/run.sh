#!/usr/bin/env bash
# UI page tests: lints the pages' scripts, serves web/ with its real
# content-security policy on a free loopback port, runs the Playwright tests
# against Debian's Chromium and then the rendering benchmark. Exits non-zero
# when the lint or a test fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
web="$(cd "$here/../../web" && pwd)"
cd "$here"

export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
else
  npm install --no-audit --no-fund --loglevel=error
fi

if [ ! -x "${PALLIMO_CHROMIUM:-/usr/bin/chromium}" ]; then
  echo "chromium not found at ${PALLIMO_CHROMIUM:-/usr/bin/chromium} (apt-get install -y chromium)" >&2
  exit 1
fi

export PALLIMO_ARTIFACTS="${PALLIMO_ARTIFACTS:-$here/artifacts}"
mkdir -p "$PALLIMO_ARTIFACTS"

ready="$(mktemp)"
node server.js "$web" >"$ready" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$ready"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  grep -q '^READY ' "$ready" && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the page server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
url="$(sed -n 's/^READY //p' "$ready")"
if [ -z "$url" ]; then
  echo "the page server did not report its address" >&2
  exit 1
fi
export PALLIMO_WEB_URL="$url"
echo "pages served at $url; screenshots in $PALLIMO_ARTIFACTS"

status=0
# From the repository's root: the configuration names the files as web/….
(cd "$here/../.." && "$here/node_modules/.bin/eslint" --config "$here/eslint.config.mjs" web src/watch/scripts) || status=$?
node --test --test-reporter=spec ./*.test.js || status=$?
node bench.js || status=$?
exit "$status"
