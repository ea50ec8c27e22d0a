# Sourced after lib.sh: the real program with a driver script in "chrome"
# and a home of its own, for files that drive a site in a tab.

# start_driven DATA HOME BASE SECONDS DRIVER [JS]: starts the program on
# DATA's per-user folder with HOME as the user's home, the driver told the
# site's BASE address (and whatever JS sets before it runs); sets APP_PID,
# and the program's output goes to DATA/out.log and DATA/err.log.
start_driven() {
  local data="$1" home="$2" base="$3" seconds="$4" driver="$5" extra="${6:-}"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$data" "$build/page_runner" --program \
    --eval "window.__E2E_BASE__='$base';$extra" \
    --script "$root/tests/e2e/driver_helpers.js" --script "$driver" \
    --seconds "$seconds" >"$data/out.log" 2>"$data/err.log" &
  APP_PID=$!
  pids+=("$APP_PID")
}
