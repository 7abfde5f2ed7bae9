#!/usr/bin/env python3
"""The loopback test site that test builds of the app load as their product site.

Run alone (`python3 server.py [port] [home]`) it serves the pages, "/" showing `home` (the demo
passes its tour, demo/index.html). Tests import it, choose which
page "/" shows, and read what the pages report back through POST /report.
"""
import gzip
import json
import os
import struct
import sys
import threading
import time
import zlib
from http.cookies import SimpleCookie
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

ROOT = os.path.dirname(os.path.abspath(__file__))


def read_source(*parts):
    with open(os.path.join(ROOT, "..", "..", *parts), "rb") as f:
        return f.read()


def attachment_bytes(start, end):
    """Bytes start..end of every /attachment file: a counter, so a misplaced piece shows."""
    first = start // 8
    data = b"".join(b"%07d\n" % (i % 10000000) for i in range(first, (end + 7) // 8 + 1))
    return data[start - first * 8:end - first * 8]


def result_png(width=40, height=30):
    """What /render/result sends: a PNG at an address with no extension, as image tools make them."""
    rows = b"".join(b"\0" + b"".join(bytes((x * 6 % 256, y * 8 % 256, 0x80)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Site:
    def __init__(self, port=47180):
        self.home = "index.html"
        self.first_home = None  # served once for "/", before `home`
        self.redirect_to = None  # where /redirect sends, without a `to`
        self.away_until = None  # while /demo/comes-back's server is away
        self.reports = []
        self.requests = []  # (path, cookie header) of every GET
        self._cond = threading.Condition()
        site = self

        class Handler(SimpleHTTPRequestHandler):
            def __init__(self, *a, **kw):
                super().__init__(*a, directory=ROOT, **kw)

            def log_message(self, *args):
                pass

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def do_GET(self):
                url = urlsplit(self.path)
                with site._cond:
                    site.requests.append((url.path, self.headers.get("Cookie", "")))
                    site._cond.notify_all()
                if url.path == "/set-cookie":
                    value = parse_qs(url.query).get("value", ["1"])[0]
                    cookie = SimpleCookie()
                    cookie["visit"] = value
                    cookie["visit"]["max-age"] = 3600
                    cookie["visit"]["path"] = "/"
                    self.send_response(200)
                    self.send_header("Set-Cookie", cookie["visit"].OutputString())
                    self.send_header("Content-Type", "text/plain")
                    self.end_headers()
                    self.wfile.write(b"ok")
                    return
                if url.path == "/redirect":  # to any address, as a server may
                    self.send_response(302)
                    self.send_header("Location", parse_qs(url.query).get("to", [site.redirect_to])[0])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if url.path == "/render/result":
                    self.send_body("image/png", result_png())
                    return
                if url.path == "/demo/comes-back":
                    self.send_comes_back()
                    return
                if url.path == "/attachment":
                    self.send_attachment(parse_qs(url.query))
                    return
                if url.path == "/attachment-cut":
                    self.send_cut_attachment(parse_qs(url.query))
                    return
                script = self.app_script(url.path)
                if script is not None:
                    self.send_body("text/javascript", script)
                    return
                if url.path == "/":
                    first, site.first_home = site.first_home, None
                    self.path = "/" + (first or site.home)
                super().do_GET()

            def send_body(self, content_type, body):
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def send_attachment(self, query):
                """A file the browser must save, not show: `size` bytes named `name`, sent in
                pieces `pause` seconds apart (so a test can cancel it half-way); with `cut`, the
                connection closes after that many bytes, `size` still announced (HTTP/1.0: the
                close ends the body as if it were whole); with `wait`, the answer comes that many
                seconds late."""
                time.sleep(float(query.get("wait", ["0"])[0]))
                name = query.get("name", ["file.bin"])[0]
                size = int(query.get("size", ["1000"])[0])
                pause = float(query.get("pause", ["0"])[0])
                sent = min(size, int(query.get("cut", [size])[0]))
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                self.send_header("Content-Length", str(size))
                self.end_headers()
                try:
                    for start in range(0, sent, 65536):
                        self.wfile.write(attachment_bytes(start, min(sent, start + 65536)))
                        self.wfile.flush()
                        if pause:
                            time.sleep(pause)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the download was cancelled

            def send_comes_back(self):
                """The tour's page whose server is away: for a moment from the first request on,
                every request's connection closes unanswered (the window shows its page for a load
                that failed); the next request after that gets the page, and the server is away again
                for the next visit."""
                with site._cond:
                    now = time.monotonic()
                    if site.away_until is None:
                        site.away_until = now + 1.5  # less than the window's first wait to try again
                    away = now < site.away_until
                    if not away:
                        site.away_until = None
                if away:
                    self.close_connection = True
                    return
                self.path = "/demo/back.html"
                super().do_GET()

            def send_cut_attachment(self, query):
                """A file of `size` bytes whose connection closes halfway, framed as `framing`
                says: "chunked" (HTTP/1.1, closed after a whole chunk, before the last, empty one)
                or "gzip" (compressed, its compressed length announced)."""
                name = query.get("name", ["file.bin"])[0]
                data = attachment_bytes(0, int(query.get("size", ["2000"])[0]))
                framing = query.get("framing", ["chunked"])[0]
                self.close_connection = True
                if framing == "chunked":
                    self.protocol_version = "HTTP/1.1"
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                if framing == "chunked":
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    half = data[:len(data) // 2]
                    self.wfile.write(b"%x\r\n" % len(half) + half + b"\r\n")
                else:
                    body = gzip.compress(data)
                    self.send_header("Content-Encoding", "gzip")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body[:len(body) // 2])
                self.wfile.flush()

            def app_script(self, path):
                """The app's own page scripts, as it injects them; None for any other path."""
                if path == "/app/new_window.js":  # called with this site's host as the product host
                    host = self.headers.get("Host", "").rsplit(":", 1)[0]
                    return read_source("desktop", "new_window.js").rstrip() + b"(" + json.dumps(host).encode() + b");"
                if path == "/shell/link_click.js":  # a script body: the shell wraps it
                    return b"(function () { " + read_source("norva", "shell", "link_click.js") + b" })();"
                if path == "/shell/api.js":
                    return read_source("norva", "shell", "api.js")
                if path == "/win32/transport.js":  # an expression: the bridge takes its value
                    return b"window.TRANSPORT = " + read_source("norva", "win32", "transport.js") + b";"
                return None

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if urlsplit(self.path).path == "/report":
                    with site._cond:
                        site.reports.append(json.loads(body or b"null"))
                        site._cond.notify_all()
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")  # packaged pages report too
                self.end_headers()

        self.httpd = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.httpd.daemon_threads = True
        self.origin = f"http://127.0.0.1:{port}"

    def start(self):
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def wait_report(self, kind, timeout=20.0, after=0):
        """The first report of `kind` (index >= after), waiting for it."""
        def find():
            for r in self.reports[after:]:
                if isinstance(r, dict) and r.get("kind") == kind:
                    return r
            return None
        with self._cond:
            if not self._cond.wait_for(find, timeout):
                raise AssertionError(f"no '{kind}' report within {timeout}s; got {self.reports[after:]}")
            return find()


if __name__ == "__main__":
    site = Site(int(sys.argv[1]) if len(sys.argv) > 1 else 47180)
    if len(sys.argv) > 2:
        site.home = sys.argv[2]
    print(f"Test site on {site.origin}/", flush=True)
    try:
        site.httpd.serve_forever()
    except KeyboardInterrupt:  # Ctrl+C ends the demo: no trace for it
        pass
