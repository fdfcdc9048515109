#!/usr/bin/python3
"""The end-to-end tests' web server: serves pages/ at the given HOST:PORT addresses and appends every
POST /report body (one JSON object) as a line to the report file. GET /sign-in?n=N signs in as a sign-in
service does: an HttpOnly cookie "account=N" that lasts a day and a session cookie "visit=N"; GET /cookies
answers the cookies the request carried as a JSON object. A file asked for with "?attachment=NAME" comes as a
download named NAME. GET /slow?n=N answers SLOW_LINES lines "slow N" slowly: its headers and the first half at
once, the rest after a pause of SLOW_PAUSE seconds. Every suite's pages share one report.js, kept in pages/."""
import functools
import http.cookies
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

# Long enough for a test to act while a slow answer is on its way; its first half is more than the browser
# reads before it decides what the answer is.
SLOW_PAUSE = 3
SLOW_LINES = 1000


def main() -> None:
    root, report_path, addresses = sys.argv[1], sys.argv[2], [a.rsplit(":", 1) for a in sys.argv[3:]]
    lock = threading.Lock()
    shared_report_script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages", "report.js")

    class Handler(http.server.SimpleHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with lock, open(report_path, "ab") as out:
                out.write(body.replace(b"\n", b" ") + b"\n")
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if url.path == "/sign-in":
                n = urllib.parse.parse_qs(url.query).get("n", ["1"])[0]
                self.answer_json({}, [f"account={n}; Max-Age=86400; Path=/; HttpOnly; SameSite=Lax",
                                      f"visit={n}; Path=/; SameSite=Lax"])
            elif url.path == "/cookies":
                cookies = http.cookies.SimpleCookie(self.headers.get("Cookie", ""))
                self.answer_json({name: morsel.value for name, morsel in sorted(cookies.items())})
            elif url.path == "/slow":
                n = urllib.parse.parse_qs(url.query).get("n", ["1"])[0]
                self.answer_slowly(("slow %s\n" % n).encode() * SLOW_LINES)
            else:
                super().do_GET()

        def translate_path(self, path):
            if urllib.parse.urlsplit(path).path == "/report.js":
                return shared_report_script
            return super().translate_path(path)

        def answer_json(self, value, cookies=()):
            body = json.dumps(value).encode()
            self.send_response(200)
            for cookie in cookies:
                self.send_header("Set-Cookie", cookie)
            self.send_header("Content-Type", "application/json")
            self.send_header("Cache-Control", "no-store")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def answer_slowly(self, body):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(SLOW_PAUSE)
            self.wfile.write(body[len(body) // 2 :])

        def end_headers(self):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            if "attachment" in query:
                self.send_header("Content-Disposition", 'attachment; filename="%s"' % query["attachment"][0])
            super().end_headers()

        def log_message(self, *unused):
            pass

    handler = functools.partial(Handler, directory=root)
    servers = [http.server.ThreadingHTTPServer((host, int(port)), handler) for host, port in addresses]
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
