#!/usr/bin/env bash
# Builds and runs every test: unit tests (also under the thread sanitizer),
# page scripts in the real engine, the UI pages in Chromium and the real
# program end to end under Xvfb.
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

# The unit tests again, core and tests built with the thread sanitizer in a
# folder of their own and without the toolkit (-DPALLIMO_WITH_WX=OFF, which
# proves the core builds without it): a data race or a lock-order inversion
# is reported and fails its test. Without address randomisation the sanitizer's
# memory layout fits on kernels that randomise more than it expects.
unit_tsan() {
  local build="$PALLIMO_BUILD-tsan"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPALLIMO_WITH_WX=OFF -DPALLIMO_THREAD_SANITIZER=ON >/dev/null || return 1
  cmake --build "$build" --target unit_tests -j "$(nproc)" || return 1
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    setarch "$(uname -m)" -R ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
}

run_layer unit ctest --test-dir "$PALLIMO_BUILD" --output-on-failure -j "$(nproc)"
run_layer unit-tsan unit_tsan
for layer in pages web e2e; do
  script="$root/tests/$layer/run.sh"
  [ -f "$script" ] && run_layer "$layer" bash "$script"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed layers: ${failed[*]}"
  exit 1
fi
echo "all test layers passed"
