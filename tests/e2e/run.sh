#!/usr/bin/env bash
# The real program under Xvfb, one file per area (*.e2e.sh, each with a
# private display and per-user folder); each file also runs alone.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
failed=()
for file in "$here"/*.e2e.sh; do
  name="$(basename "$file" .e2e.sh)"
  echo "--- e2e $name"
  bash "$file" || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "e2e failed: ${failed[*]}"
  exit 1
fi
echo "e2e: all files passed"
