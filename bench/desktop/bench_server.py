#!/usr/bin/python3
"""Serves the bench page on 127.0.0.1:3000 and writes each POST body to OUT_DIR/<path>.json.

With --isolated the page is cross-origin isolated, which gives performance.now() a fine clock but makes
WebKit swap to a fresh web process on load; the startup and memory figures are taken without it."""
import http.server
import sys
from pathlib import Path

PAGE = Path(__file__).with_name("page.html").read_bytes()
OUT = Path(sys.argv[1])
ISOLATED = "--isolated" in sys.argv[2:]


class Handler(http.server.BaseHTTPRequestHandler):
    def isolated_headers(self):
        if not ISOLATED:
            return
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.isolated_headers()
        self.end_headers()
        self.wfile.write(PAGE)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        (OUT / (self.path.strip("/") + ".json")).write_bytes(body)
        self.send_response(204)
        self.isolated_headers()
        self.end_headers()

    def log_message(self, *unused):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", 3000), Handler).serve_forever()
