#!/usr/bin/env python3
"""Writes the replies that bridge_data_checks.js expects, as JSON files in
FOLDER: big.json, about 5 MB of posts whose texts hold the characters that
break a reply written into a script, and odd.json, those characters alone,
lone surrogates included (as JSON escapes: UTF-8 can't hold them).

    bridge_data.py FOLDER"""
import json
import os
import sys

folder = sys.argv[1]
# Raw U+2028 and U+2029 in the text, as a JSON writer may leave them.
ODD = '["\u2028", "\u2029", "</script>", "<!--", "\\ud800", "a\\udfffb", "\\ud83d\\ude00", "\\"\'\\\\", "\\u0000", "한글"]'
posts = []
size = 0
i = 0
while size < 5 * 1024 * 1024:
    p = {"id": "p%d" % i, "title": "제목 %d </script>\u2028\u2029 끝" % i, "n": i}
    size += len(json.dumps(p, ensure_ascii=False, separators=(",", ":")).encode()) + 1
    posts.append(p)
    i += 1
with open(os.path.join(folder, "big.json"), "w", encoding="utf-8") as f:
    json.dump(posts, f, ensure_ascii=False, separators=(",", ":"))
with open(os.path.join(folder, "odd.json"), "w", encoding="utf-8") as f:
    f.write(ODD)
