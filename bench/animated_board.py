#!/usr/bin/env python3
"""Writes the end-to-end board page (tests/e2e/board.py) with what real
gallery pages keep moving: a CSS-animated banner and a banner that a timer
moves every 16 ms, besides the rows the page puts in by an animation frame.
A view that keeps such a page after reading it burns a core for nothing.

    animated_board.py N PATH [GALLERY]"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
subprocess.run([sys.executable, os.path.join(here, "..", "tests", "e2e", "board.py"), *sys.argv[1:]],
               check=True)
path = sys.argv[2]
page = open(path, encoding="utf-8").read()
moving = '''<style>
@keyframes slide { from { transform: translateX(0); } to { transform: translateX(600px); } }
.banner { width: 300px; height: 90px; background: linear-gradient(90deg, #f33, #33f); }
#css-banner { animation: slide 2s linear infinite alternate; }
</style>
<div class="banner" id="css-banner">광고</div>
<div class="banner" id="timer-banner">광고</div>
<script>
(function () {
  var x = 0, banner = document.getElementById('timer-banner');
  setInterval(function () { x = (x + 3) % 600; banner.style.marginLeft = x + 'px'; }, 16);
})();
</script>
</body>'''
page = page.replace("</body>", moving, 1)
with open(path + ".tmp", "w", encoding="utf-8") as f:
    f.write(page)
os.replace(path + ".tmp", path)
