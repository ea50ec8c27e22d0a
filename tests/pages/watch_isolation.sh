# The watcher's scripts run in a script world of their own: a page that
# patches globals and prototypes, plants a fake outbox and listens to its
# navigations neither changes a report nor learns its token. Sourced by
# run.sh after watch_scripts.sh, whose helpers it uses.

ws_report "a hostile page: every post reported as on a plain page, its own navigations apart" \
  "k=subname | c=sub:17 | n=함정 갤러리
k=count | n=sub:17 | u=2건
k=new | c=sub:17 | t=두 번째 글 | u=http://127.0.0.1:PORT/board/view/?id=trap&no=302&page=1 | au=둘 | cc=0 | vc=34 | rc=2 | i=
k=new | c=sub:17 | t=첫 번째 글 | u=http://127.0.0.1:PORT/board/view/?id=trap&no=301&page=1 | au=하나 | cc=0 | vc=12 | rc=1 | i=
k=done | n=sub:17" "$(ws_run hostile_board.html board_dcinside | grep -v '^NO TOKEN: ')"

# What the page saw, read back once the scan has sent its last report (its
# "done"), after whatever the page had queued by then; at the latest after
# 30 s.
ws_seen='(function () {
  var channel = window.webkit.messageHandlers.pallimoReport;
  var post = channel.postMessage.bind(channel), said = false;
  function readBack() {
    if (said) return;
    said = true;
    post("tl-cmd://log/?m=" + encodeURIComponent("seen:" + (document.documentElement.getAttribute("data-seen") || "nothing")));
    post("tl-cmd://done");
  }
  channel.postMessage = function (url) {
    post(url);
    if (String(url).indexOf("tl-cmd://feed/?k=done") === 0) setTimeout(readBack, 0);
  };
  setTimeout(readBack, 30000);
})();'
ws_report "a hostile page learns nothing of the scan that read it" \
  "tl-cmd://log/?m=$(enc 'seen:nothing')" \
  "$("$runner" --url "http://127.0.0.1:$port/watch/hostile_board.html" --label watch --own-world \
     --script "$ws_dir/board_dcinside.js" --eval "$ws_seen" --seconds 90 2>/dev/null | grep '^tl-cmd://log/')"
