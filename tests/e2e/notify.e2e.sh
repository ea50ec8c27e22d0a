#!/usr/bin/env bash
# Desktop notifications on a private session bus.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# --- desktop notifications on a private session bus -----------------------------------
note="$work/notify"; mkdir -p "$note"
notify_on_private_bus "$note"
check "with desktop notifications chosen, the notice goes to the notification server" \
  "grep -qF 'member=Notify' '$note/monitor.log' && grep -qF '팔리모 · 알림 미리보기' '$note/monitor.log'"

finish
