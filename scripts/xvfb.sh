# Sourced: starts a private Xvfb when there is no display (or with
# --private) and exports DISPLAY. Sets XVFB_PID for the caller to stop.
# Xvfb picks a free display number itself (-displayfd), so runs that start
# at the same moment never share one.
start_xvfb() {
  XVFB_PID=""
  if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--private" ]; then return 0; fi
  local said n="" end=$((SECONDS + 60))
  said=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$said" >/dev/null 2>&1 &
  XVFB_PID=$!
  while [ $SECONDS -lt $end ] && kill -0 "$XVFB_PID" 2>/dev/null; do
    n=$(head -1 "$said")
    [ -n "$n" ] && break
    sleep 0.1
  done
  rm -f "$said"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    return 1
  fi
  export DISPLAY=":$n"
}
