# Shared by the watcher's end-to-end files (after lib.sh): the real program
# pushed from cycle to cycle, and reading its store.

# start_watching DIR: the real program on DIR's store, pushed from cycle to
# cycle; sets APP_PID.
start_watching() {
  XDG_DATA_HOME="$1" "$build/page_runner" --program --script "$root/tests/e2e/scan_now_driver.js" \
    --seconds 500 >"$1/out.log" 2>"$1/err.log" &
  APP_PID=$!
  pids+=("$APP_PID")
}
# store_query DIR PYTHON-EXPRESSIONS: evaluates them with `d` the store;
# prints the values joined by "|".
store_query() {
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(*[$2], sep='|')" \
    "$1/kr.velmora.pallimo/feed_store.json" 2>/dev/null
}
rooms_posts() {  # DIR CID: the room's post count, whether all are its board's, and its name
  store_query "$1" "len(d['rooms']['$2']['items']), all('id=${2#sub:}&' in i['url'] for i in d['rooms']['$2']['items']), d['rooms']['$2']['name']"
}
cycle_started() { grep -qF "[감시] $2판 시작" "$1/out.log"; }
