#!/usr/bin/env bash
# Builds and runs every test: unit tests, page scripts in the real engine,
# the UI pages in Chromium and the real program end to end under Xvfb.
# Exits non-zero when any layer fails.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export PALLIMO_BUILD="${PALLIMO_BUILD:-$root/build}"
export PALLIMO_ARTIFACTS="${PALLIMO_ARTIFACTS:-$PALLIMO_BUILD/artifacts}"
mkdir -p "$PALLIMO_ARTIFACTS"

bash "$root/scripts/install-deps.sh" || exit 1
# The program under test stops at once if it touches a window or web view
# off the event-loop thread.
PALLIMO_LOOP_THREAD_CHECK=ON bash "$root/scripts/build.sh" || exit 1

failed=()
run_layer() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

run_layer unit ctest --test-dir "$PALLIMO_BUILD" --output-on-failure -j "$(nproc)"
for layer in pages web e2e; do
  script="$root/tests/$layer/run.sh"
  [ -f "$script" ] && run_layer "$layer" bash "$script"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed layers: ${failed[*]}"
  exit 1
fi
echo "all test layers passed"
