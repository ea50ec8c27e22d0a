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

# The tests whose point is a permission that root ignores skip themselves
# as root, as CI runs: run once more as an unprivileged user (nobody),
# from a copy of the test binary in a folder of its own that this user can
# read wherever the build lives. They must pass there, not skip.
unprivileged_tests=(
  StoreFixture.StoreReadOnlyFileOrFolderGivesTheFailureLine
  StoreFixture.StoreUnreadableFileThatCannotBeMovedIsNeverOverwritten
)
unit_unprivileged() {
  [ "$(id -u)" -eq 0 ] || return 0
  local copy status=0 filter out
  copy="$(mktemp -d)" || return 1
  cp "$PALLIMO_BUILD/unit_tests" "$copy/" && chmod 755 "$copy" "$copy/unit_tests" || status=1
  filter="$(IFS=:; echo "${unprivileged_tests[*]}")"
  if [ "$status" -eq 0 ]; then
    out="$(cd "$copy" && HOME="$copy" setpriv --reuid=nobody --regid=nogroup --clear-groups \
      ./unit_tests --gtest_filter="$filter" 2>&1)" || status=1
    if grep -qF "[  PASSED  ] ${#unprivileged_tests[@]} tests." <<<"$out"; then
      echo "as nobody: ${#unprivileged_tests[@]} passed"
    else
      status=1; echo "$out"
    fi
  fi
  rm -rf "$copy"
  return "$status"
}

unit() {
  local status=0
  unit_in "$PALLIMO_BUILD" || status=1
  unit_unprivileged || status=1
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
    unit) run_layer unit unit ;;
    unit-tsan) run_layer unit-tsan unit_tsan ;;
    *) run_layer "$layer" bash "$root/tests/$layer/run.sh" ;;
  esac
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed layers: ${failed[*]}"
  exit 1
fi
echo "test layers passed: ${layers[*]}"
