#!/usr/bin/env bash
# Desktop notifications on a private session bus.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# --- desktop notifications on a private session bus -----------------------------------
note="$work/notify"; mkdir -p "$note"
timeout 60 dbus-run-session -- bash -c "
  /usr/lib/notification-daemon/notification-daemon & daemon=\$!
  dbus-monitor --session \"interface='org.freedesktop.Notifications',member='Notify'\" >'$note/monitor.log' 2>&1 & monitor=\$!
  sleep 1
  XDG_DATA_HOME='$note' '$build/page_runner' --program --script '$root/tests/e2e/notify_driver.js' --seconds 8 >'$note/out.log' 2>&1
  kill \$daemon \$monitor 2>/dev/null" >/dev/null 2>&1
check "with desktop notifications chosen, the notice goes to the notification server" \
  "grep -qF 'member=Notify' '$note/monitor.log' && grep -qF '팔리모 · 알림 미리보기' '$note/monitor.log'"

finish
