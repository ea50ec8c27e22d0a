#!/usr/bin/env bash
# Configures and builds everything into build/ (or $PALLIMO_BUILD).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
# PALLIMO_LOOP_THREAD_CHECK=ON (the test command sets it) builds a program
# that stops at once when a window or web view is used off the event loop.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPALLIMO_LOOP_THREAD_CHECK="${PALLIMO_LOOP_THREAD_CHECK:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
