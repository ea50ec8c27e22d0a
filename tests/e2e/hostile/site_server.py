#!/usr/bin/env python3
"""A hostile site on 127.0.0.1: serves a folder, under /dl/ attachments
whose suggested names try to leave the download folder or replace a file,
and at /to-own a redirect to the program's own page.
Logs every request to standard error, as http.server does.

    site_server.py PORT FOLDER"""
import functools
import http.server
import sys
import urllib.parse

ATTACHMENTS = {
    "/dl/report.txt": 'attachment; filename="report.txt"',
    "/dl/slash": 'attachment; filename="../../escaped/evil.sh"',
    "/dl/hidden": 'attachment; filename=".bashrc"',
    "/dl/long": "attachment; filename*=UTF-8''" + urllib.parse.quote("가" * 150 + ".txt"),
    "/dl/utf8": "attachment; filename*=UTF-8''%EB%B3%B4%EA%B3%A0%2F%EC%84%9C.txt",
}


class Site(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/to-own":
            self.send_response(302)
            self.send_header("Location", "pallimo://app/index.html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path in ATTACHMENTS:
            body = ("from the site: " + path + "\n").encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", ATTACHMENTS[path])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


port, folder = int(sys.argv[1]), sys.argv[2]
http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                functools.partial(Site, directory=folder)).serve_forever()
