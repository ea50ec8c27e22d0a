#!/usr/bin/env python3
"""Serves a folder on one address like `python3 -m http.server`, with two
answers of hostile boards besides:

  /hop302       an HTTP 302 to HOP (a page on another site)
  /slowhead.html  its first answer sends the page's head, waits DELAY
                seconds, then the rest; later answers come whole

    hostile_boards.py ADDRESS PORT FOLDER HOP DELAY"""
import functools
import http.server
import sys
import time

address, port, folder, hop, delay = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])
answered = set()


class Hostile(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/hop302":
            self.send_response(302)
            self.send_header("Location", hop)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/slowhead.html" and self.path not in answered:
            answered.add(self.path)
            page = open(f"{folder}/slowhead.html", "rb").read()
            head, rest = page.split(b"</head>", 1)
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(head)
            self.wfile.flush()
            time.sleep(delay)
            self.wfile.write(b"</head>" + rest)
            return
        super().do_GET()


handler = functools.partial(Hostile, directory=folder)
http.server.ThreadingHTTPServer((address, port), handler).serve_forever()
