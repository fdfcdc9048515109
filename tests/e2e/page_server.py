#!/usr/bin/python3
"""The end-to-end tests' web server: serves pages/ at the given HOST:PORT addresses and appends every
POST /report body (one JSON object) as a line to the report file. A file asked for with
"?attachment=NAME" comes as a download named NAME."""
import functools
import http.server
import sys
import threading
import urllib.parse


def main() -> None:
    root, report_path, addresses = sys.argv[1], sys.argv[2], [a.rsplit(":", 1) for a in sys.argv[3:]]
    lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with lock, open(report_path, "ab") as out:
                out.write(body.replace(b"\n", b" ") + b"\n")
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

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
