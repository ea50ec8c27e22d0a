#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 like `python3 -m http.server`, but every
answer waits DELAY seconds first: a site that is slow to answer.

    slow_server.py PORT FOLDER DELAY"""
import functools
import http.server
import sys
import time

port, folder, delay = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])


class Slow(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        time.sleep(delay)
        super().do_GET()


handler = functools.partial(Slow, directory=folder)
http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()
