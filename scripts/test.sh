#!/usr/bin/env bash
# Builds and runs every test: the C++ formatting check, unit tests (also
# under the thread sanitizer), page scripts in the real engine, the UI pages
# in Chromium and the real program end to end under Xvfb.
#   bash scripts/test.sh            every layer
#   bash scripts/test.sh e2e web    only those layers (format, unit, unit-tsan, pages, web, e2e)
# Exits non-zero when any test fails.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export PALLIMO_BUILD="${PALLIMO_BUILD:-$root/build}"
export PALLIMO_ARTIFACTS="${PALLIMO_ARTIFACTS:-$PALLIMO_BUILD/artifacts}"

all_layers=(format unit unit-tsan pages web e2e)
layers=("$@")
[ ${#layers[@]} -gt 0 ] || layers=("${all_layers[@]}")
for layer in "${layers[@]}"; do
  case " ${all_layers[*]} " in
    *" $layer "*) ;;
    *) echo "unknown layer: $layer (layers: ${all_layers[*]})" >&2; exit 2 ;;
  esac
done
mkdir -p "$PALLIMO_ARTIFACTS"

bash "$root/scripts/install-deps.sh" tests || exit 1
# The plain build serves every layer but unit-tsan, which builds its own, and
# format, which needs none. The program under test stops at once if it
# touches a window or web view off the event-loop thread.
needs_build=0
for layer in "${layers[@]}"; do
  case "$layer" in unit-tsan|format) ;; *) needs_build=1 ;; esac
done
if [ "$needs_build" -eq 1 ]; then
  PALLIMO_LOOP_THREAD_CHECK=ON bash "$root/scripts/build.sh" || exit 1
fi

failed=()
run_layer() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

# ctest in build $1 (under the command that follows, if any), then the
# reason of each test that skipped itself, one line each ("[skipped] …", as
# such tests print it).
unit_in() {
  local build="$1" status=0; shift
  "$@" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
  grep -h '^\[skipped\] ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u
  return "$status"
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
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" unit_in "$build" setarch "$(uname -m)" -R
}

for layer in "${layers[@]}"; do
  case "$layer" in
    format) run_layer format bash "$root/scripts/format.sh" --check ;;
    unit) run_layer unit unit_in "$PALLIMO_BUILD" ;;
    unit-tsan) run_layer unit-tsan unit_tsan ;;
    *) run_layer "$layer" bash "$root/tests/$layer/run.sh" ;;
  esac
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed layers: ${failed[*]}"
  exit 1
fi
echo "test layers passed: ${layers[*]}"
