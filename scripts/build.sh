#!/usr/bin/env bash
# Configures and builds into build/ (or $PALLIMO_BUILD): everything, or only
# the targets named as arguments. PALLIMO_WITH_TESTS=OFF configures without
# the tests and benchmarks, so GoogleTest and Google Benchmark need not be
# installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
# PALLIMO_LOOP_THREAD_CHECK=ON (the test command sets it) builds a program
# that stops at once when a window or web view is used off the event loop.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPALLIMO_LOOP_THREAD_CHECK="${PALLIMO_LOOP_THREAD_CHECK:-OFF}" \
  -DPALLIMO_WITH_TESTS="${PALLIMO_WITH_TESTS:-ON}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
