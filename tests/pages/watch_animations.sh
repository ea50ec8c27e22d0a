# The watch view ends every CSS animation as soon as it starts. Pages that
# wait for an animation to end must still go on, and see the style of its
# last frame. Sourced by run.sh after watch_scripts.sh, whose helpers it
# uses.

expect "without animations, each ends at once with its events, endless and delayed ones too" \
  "tl-cmd://log/?m=$(enc 'endless:end,endless:start,late:end,late:start,once:end,once:start|late:1|endless:none')" \
  --url "http://127.0.0.1:$port/watch/animations.html" --label watch --no-acceleration \
  --no-animations --seconds 30

# Read 8 s after loading, as the watcher first reads a page; the intro
# itself would last a minute.
ws_report "a board whose list comes in when its intro animation ends is read whole without animations" \
  "k=subname | c=sub:17 | n=애니 갤러리
k=count | n=sub:17 | u=2건
k=new | c=sub:17 | t=첫 번째 글 | u=http://127.0.0.1:PORT/board/view/?id=ani&no=501&page=1 | au=하나 | cc=0 | vc=12 | rc=1 | i=
k=new | c=sub:17 | t=두 번째 글 | u=http://127.0.0.1:PORT/board/view/?id=ani&no=502&page=1 | au=둘 | cc=0 | vc=34 | rc=2 | i=
k=done | n=sub:17" \
  "$(ws_run board_intro.html board_dcinside "" --no-acceleration --no-animations --after-load-ms 8000)"
