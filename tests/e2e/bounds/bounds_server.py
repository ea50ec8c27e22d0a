#!/usr/bin/env python3
"""A site on 127.0.0.1 and a second host on 127.0.0.2, on one port.

The site: a login page whose first request is dropped (the load fails),
a page whose first request is held without an answer until it is asked
for again (a first load that is still running), pages that set a login cookie (HttpOnly, and SameSite=Strict), and under
/dl/ downloads: names with "/" (which the program fetches itself; its
request, the second one, is redirected to the second host, to file:,
round in a loop, or on to a file that only a cookie the redirect set
opens), a plain name for the engine itself, an endless body (sent from
the next mark on), and bodies that stop sending.
Every request is logged to standard error with its Cookie and Referer,
but for the marks: the shell asks for /mark once it has seen a download
begin, and the pages the downloads start from wait on /marks and name
themselves after the count, for the driver to read in the tab's title.

    bounds_server.py PORT"""
import http.server
import sys
import threading
import time

PORT = int(sys.argv[1])
SITE = "http://127.0.0.1:%d" % PORT
SECOND = "http://127.0.0.2:%d" % PORT
seen = {}
lock = threading.Lock()
asked_again = threading.Condition(lock)
marks = 0
marked = threading.Condition()

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>%s</title></head>
<body><h1>%s</h1>%s</body></html>"""

# /marks answers with the count once it is above the one the page has
# seen (or after 20 s with the same); the page is then called
# "<its title> · <count>". A failed ask is asked again a moment later.
NAMED_BY_MARKS = """<script>
(async () => {
  const title = document.title;
  for (let seen = 0; ; ) {
    try {
      const answer = await fetch('/marks?after=' + seen, { cache: 'no-store' });
      seen = Number(await answer.text());
      if (seen > 0) document.title = title + ' · ' + seen;
    } catch (e) {
      await new Promise((r) => setTimeout(r, 250));
    }
  }
})();
</script>"""

ATTACH = {
    "/dl/leak": "x/leak.txt",
    "/dl/tofile": "a/tofile.txt",
    "/dl/loop": "a/loop.txt",
    "/dl/cookie": "c/cookie.txt",
    "/dl/planted": "planted.txt",
    "/dl/endless": "endless.bin",
    "/dl/endless-own": "own/endless.bin",
    "/dl/stall": "stall.bin",
    "/dl/stall-own": "own/stall.bin",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def note(self, what):
        sys.stderr.write("%s %s %s cookie=[%s] referer=[%s] %s\n" % (
            self.server.server_address[0], self.command, self.path,
            self.headers.get("Cookie", ""), self.headers.get("Referer", ""), what))
        sys.stderr.flush()

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def page(self, title, extra="", headers=()):
        body = (PAGE % (title, title, extra)).encode()
        self.send(200, body, [("Content-Type", "text/html; charset=utf-8")] + list(headers))

    def stream(self, chunks_forever, name):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
        if chunks_forever:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(10 << 20))
        self.end_headers()
        try:
            if chunks_forever:
                # The body starts with the shell's mark, by which it holds
                # the download's file (or at most 30 s after it was asked).
                self.wfile.flush()
                with marked:
                    marked.wait_for(lambda: marks > self.marks_before, timeout=30)
                block = b"\0" * 65536
                frame = b"%x\r\n" % len(block) + block + b"\r\n"
                while True:
                    self.wfile.write(frame)
            else:
                self.wfile.write(b"s" * 1024)
                self.wfile.flush()
                time.sleep(300)  # and never another byte
        except OSError:
            self.note("client went away")

    def marks(self):
        global marks
        with marked:
            if self.path == "/mark":
                marks += 1
                marked.notify_all()
            else:
                after = int(self.path.split("after=", 1)[1])
                marked.wait_for(lambda: marks > after, timeout=20)
            count = marks
        self.send(200, b"%d" % count, [("Content-Type", "text/plain"), ("Cache-Control", "no-store")])

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path in ("/mark", "/marks"):
            return self.marks()
        with marked:
            self.marks_before = marks
        with lock:
            seen[path] = seen.get(path, 0) + 1
            n = seen[path]
        if self.server.server_address[0] == "127.0.0.2":
            self.note("second host")
            return self.send(200, b"from the second host\n", [("Content-Type", "text/plain")])
        if path == "/held.html" and n == 1:
            self.note("held")
            with lock:
                asked_again.wait_for(lambda: seen[path] > 1, timeout=600)
            self.close_connection = True
            return
        if path == "/held.html":
            with lock:
                asked_again.notify_all()
            self.note("")
            return self.page("기다린 페이지")
        if path == "/nid.naver.com/login" and n == 1:
            self.note("dropped")
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.note("")
        if path == "/nid.naver.com/login":
            return self.page("로그인", "<script>setTimeout(() => location.replace('/m.naver.com/home'), 300)</script>",
                             [("Set-Cookie", "sess=SECRET127; HttpOnly; Path=/"),
                              ("Set-Cookie", "strict=STRICT; SameSite=Strict; Path=/")])
        if path == "/m.naver.com/home":
            return self.page("포털")
        if path == "/click.html":
            # The user's way to a download: a link on the site's page.
            target = self.path.split("?", 1)[1] if "?" in self.path else "leak"
            return self.page("링크", '<a id="go" href="/dl/%s">받기</a>'
                             '<script>setTimeout(() => document.getElementById("go").click(), 300)</script>' % target
                             + NAMED_BY_MARKS)
        if path == "/files.html":
            return self.page("파일", NAMED_BY_MARKS, headers=[("Set-Cookie", "sess=SECRET127; HttpOnly; Path=/"),
                                                             ("Set-Cookie", "strict=STRICT; SameSite=Strict; Path=/")])
        if path == "/dl/cookie-file":
            if "hop=HOP1" not in self.headers.get("Cookie", ""):
                return self.send(403, b"no cookie")
            return self.send(200, b"opened by the hop's cookie\n", [("Content-Type", "text/plain")])
        if path in ATTACH:
            name = ATTACH[path]
            own = "/" in name
            # The engine's request (the first) gets the attachment header
            # the program takes over; the program's own request the rest.
            if own and n >= 2:
                if path == "/dl/leak":
                    return self.send(302, b"Found", [("Location", SECOND + "/leak.txt")])
                if path == "/dl/tofile":
                    return self.send(302, b"Found", [("Location", "file:///etc/passwd")])
                if path == "/dl/loop":
                    return self.send(302, b"Found", [("Location", "/dl/loop?%d" % n)])
                if path == "/dl/cookie":
                    # What a browser keeps: the first (on every path) and the
                    # one for this folder; never one for another path, for
                    # another host, or Secure from plain http.
                    return self.send(302, b"Found", [
                        ("Set-Cookie", "hop=HOP1; Path=/"),
                        ("Set-Cookie", "folder=HOP2"),
                        ("Set-Cookie", "scoped=ELSEWHERE; Path=/elsewhere"),
                        ("Set-Cookie", "foreign=FOREIGN; Domain=127.0.0.2; Path=/"),
                        ("Set-Cookie", "secure=SECURE; Secure; Path=/"),
                        ("Location", "/dl/cookie-file")])
            if path in ("/dl/endless", "/dl/endless-own"):
                return self.stream(True, name)
            if path in ("/dl/stall", "/dl/stall-own"):
                return self.stream(False, name)
            body = b"the engine's copy\n"
            return self.send(200, body, [("Content-Type", "application/octet-stream"),
                                         ("Content-Disposition", 'attachment; filename="%s"' % name)])
        self.send(404, b"not here")


for host in ("127.0.0.1", "127.0.0.2"):
    server = http.server.ThreadingHTTPServer((host, PORT), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stderr.write("listening on %d\n" % PORT)
sys.stderr.flush()
threading.Event().wait()
