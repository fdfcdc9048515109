#!/usr/bin/python3
"""Serves the playground on 127.0.0.1:3000 for the development build.

With --demo SECONDS the page finds "demo-seconds" and records that long by itself; halfway it posts the
input levels to "demo-recording", written to --recording FILE, and at the end its outcome to
"demo-done", written to --done FILE.
"""
import argparse
import functools
import http.server


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=3000)
    parser.add_argument("--demo", type=int, default=0)
    parser.add_argument("--recording")
    parser.add_argument("--done")
    args = parser.parse_args()
    posted_to = {"/demo-recording": args.recording, "/demo-done": args.done}

    class Handler(http.server.SimpleHTTPRequestHandler):
        def do_GET(self):
            if self.path == "/demo-seconds" and args.demo > 0:
                body = str(args.demo).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            super().do_GET()

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            if posted_to.get(self.path):
                with open(posted_to[self.path], "wb") as out:
                    out.write(body)
            self.send_response(204)
            self.end_headers()

        def log_message(self, *unused):
            pass

    handler = functools.partial(Handler, directory=args.root)
    http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler).serve_forever()


if __name__ == "__main__":
    main()
