"""The benchmark's own loopback site. Every contender loads its "/"; what "/" shows depends on
the benchmark under way, and the pages report back here, timestamped on arrival."""
import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
# A second loopback address is another site to the engine, like the local scheme is.
OTHER_HOST = "127.0.0.2"


def page(name):
    with open(os.path.join(PAGES, name), "rb") as f:
        return f.read()


class Site:
    def __init__(self, port, placeholder, tls=None):
        self.port = port
        self.origin = f"http://127.0.0.1:{port}"
        self.placeholder = placeholder  # the app's packaged page, served over HTTP for comparison
        self.mode = "idle"
        self.away = False  # the load page then moves on to the other host once it has reported
        self.dark = False  # the load page then has a dark background of its own
        self.token = ""
        self.requested_at = None  # monotonic ns of the current start-up run's first request for "/"
        self.loaded_at = None  # monotonic ns of the current token's load report
        self.reports = []
        self.hop = None
        self.soak = {"calls": 0, "total": 0, "every": 1}
        self._cond = threading.Condition()
        site = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def send(self, status, body=b"", ctype="text/html; charset=utf-8", headers=()):
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                try:
                    self.wfile.write(body)
                except ConnectionError:
                    pass  # a contender ended while its request was under way

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path == "/hop.html":
                    return self.send(200, site.placeholder)
                if path == "/elsewhere":
                    return self.send(200, b"<!doctype html><title>elsewhere</title>")
                if path != "/":
                    return self.send(404, b"not found", "text/plain")
                with site._cond:
                    mode, token = site.mode, site.token
                    if mode == "load" and site.requested_at is None:
                        site.requested_at = time.monotonic_ns()
                    next_hop = site._hop_arrival(time.monotonic_ns()) if mode == "hop" else None
                if mode == "load":
                    body = page("load.html").replace(b"__TOKEN__", token.encode())
                    if site.dark:
                        body = body.replace(b"<head>", b"<head><style>html { background: #202124; color: #e8eaed }</style>")
                    if site.away:
                        body = body.replace(b"</body>", f"<script>addEventListener('load', () => setTimeout(() => "
                                            f"location.href = 'http://{OTHER_HOST}:{site.port}/elsewhere', 100));"
                                            f"</script></body>".encode())
                    return self.send(200, body)
                if mode == "calls":
                    # Cross-origin isolation gives the page a 20 us clock instead of a 1 ms one.
                    return self.send(200, page("calls.html"), headers=[
                        ("Cross-Origin-Opener-Policy", "same-origin"),
                        ("Cross-Origin-Embedder-Policy", "require-corp")])
                if mode == "hop":
                    return self.send(200, page("hop.html").replace(b"__NEXT__", (next_hop or "").encode()))
                if mode == "soak":
                    body = page("soak.html")
                    for name, value in site.soak.items():
                        body = body.replace(f"__{name.upper()}__".encode(), str(value).encode())
                    return self.send(200, body)
                return self.send(200, b"<!doctype html><title>idle</title>")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                now = time.monotonic_ns()
                path = self.path.split("?", 1)[0]
                with site._cond:
                    if path == "/loaded":
                        if body.decode() == site.token and site.loaded_at is None:
                            site.loaded_at = now
                    elif path == "/report":
                        site.reports.append(json.loads(body or b"null"))
                    site._cond.notify_all()
                self.send(204)

        self.servers = [ThreadingHTTPServer((host, port), Handler) for host in ("127.0.0.1", OTHER_HOST)]
        for s in self.servers:
            s.daemon_threads = True
            if tls:  # the handshake happens in the connection's own thread, not in accept()
                s.socket = tls.wrap_socket(s.socket, server_side=True, do_handshake_on_connect=False)

    def start(self):
        for s in self.servers:
            threading.Thread(target=s.serve_forever, daemon=True).start()
        return self

    def stop(self):
        for s in self.servers:
            s.shutdown()
            s.server_close()

    # Start-up runs: "/" is the load page carrying a fresh token; only its own report counts.
    def expect_load(self, token):
        with self._cond:
            self.mode, self.token, self.requested_at, self.loaded_at = "load", token, None, None

    def wait_load(self, timeout):
        """(first request for "/", load report) in monotonic ns; the latter is None on a time-out."""
        with self._cond:
            self._cond.wait_for(lambda: self.loaded_at is not None, timeout)
            return self.requested_at, self.loaded_at

    def set_mode(self, mode):
        with self._cond:
            self.mode = mode

    def wait_report(self, kind, timeout):
        def find():
            return next((r for r in self.reports if isinstance(r, dict) and r.get("kind") in (kind, "error")), None)
        with self._cond:
            self._cond.wait_for(find, timeout)
            return find()

    # Navigation loop: each arrival at "/" closes one cycle; blocks of cycles alternate between
    # hopping through the local scheme and through an HTTP copy of the same page on another site.
    def start_hops(self, blocks, cycles):
        with self._cond:
            self.mode = "hop"
            self.hop = {"blocks": blocks, "cycles": cycles, "block": 0, "arrivals": [[] for _ in blocks]}

    def _hop_arrival(self, now):
        h = self.hop
        b = h["block"]
        if b >= len(h["blocks"]):
            return None
        h["arrivals"][b].append(now)
        if len(h["arrivals"][b]) > h["cycles"]:  # this arrival ends the block and starts the next
            b = h["block"] = b + 1
            if b >= len(h["blocks"]):
                self._cond.notify_all()
                return None
            h["arrivals"][b].append(now)
        return h["blocks"][b]

    def wait_hops(self, timeout):
        with self._cond:
            self._cond.wait_for(lambda: self.hop["block"] >= len(self.hop["blocks"]), timeout)
            return self.hop
