#!/usr/bin/env python3
"""Writes a gallery list page shaped like DC Inside's, with posts 1..N
(newest first), for the watcher's end-to-end runs. The rows are put in by
the page in an animation frame, as script-built lists are: a watch view
that the engine doesn't draw would find none.

    board.py N PATH [GALLERY]    GALLERY names the board, its links and posts
                                 (default: the 시험 gallery, id e2e)"""
import sys

count, path = int(sys.argv[1]), sys.argv[2]
gallery = sys.argv[3] if len(sys.argv) > 3 else None
name, gid = (gallery, gallery) if gallery else ("시험", "e2e")
rows = []
for no in range(count, 0, -1):
    rows.append(f'''<tr class="ub-content us-post" data-no="{no}">
  <td class="gall_num">{no}</td>
  <td class="gall_tit ub-word"><a href="/board/view/?id={gid}&amp;no={no}&amp;page=1">{name} 글 {no}번</a>
    <a class="reply_numbox" href="/board/view/?id={gid}&amp;no={no}&amp;t=cv"><span class="reply_num">[{no}]</span></a></td>
  <td class="gall_writer ub-writer" data-nick="작성자{no}"><span class="nickname"><em>작성자{no}</em></span></td>
  <td class="gall_count">{no * 10}</td>
  <td class="gall_recommend">{no}</td>
</tr>''')
page = f'''<!DOCTYPE html>
<html lang="ko"><head><meta charset="utf-8"><title>{name} 갤러리 - 커뮤니티 포털 디시인사이드</title></head>
<body><div class="page_head"><h2><a href="/board/lists/?id={gid}">{name} 갤러리</a></h2></div>
<table class="gall_list"><tbody id="list"></tbody></table>
<template id="rows">
{chr(10).join(rows)}
</template>
<script>
requestAnimationFrame(function () {{
  document.getElementById('list').appendChild(document.getElementById('rows').content);
}});
</script></body></html>
'''
with open(path + ".tmp", "w", encoding="utf-8") as f:
    f.write(page)
import os
os.replace(path + ".tmp", path)
