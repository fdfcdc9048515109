#!/usr/bin/python3
"""Serves the playground on 127.0.0.1:3000 for the development build.

With --demo SECONDS the page finds "demo-seconds" and records that long by itself; halfway it posts the
input levels to "demo-recording", written to --recording FILE, and at the end its outcome to
"demo-done", written to --done FILE.

POST /simulate-outage?seconds=N makes the server drop every request for N seconds (the playground's
"Simulate a failing load"). With --demo-outage SECONDS the page finds "demo-outage", starts a recording,
posts the input levels to "demo-recording" and then simulates an outage that long by itself.
"""
import argparse
import functools
import http.server
import socket
import struct
import time
import urllib.parse


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=3000)
    parser.add_argument("--demo", type=int, default=0)
    parser.add_argument("--recording")
    parser.add_argument("--done")
    parser.add_argument("--demo-outage", type=int, default=0)
    args = parser.parse_args()
    posted_to = {"/demo-recording": args.recording, "/demo-done": args.done}
    numbers = {"/demo-seconds": args.demo, "/demo-outage": args.demo_outage}
    outage = {"until": 0.0}

    class Handler(http.server.SimpleHTTPRequestHandler):
        def drop(self):
            # Reset the connection without an answer, as a server that went away does.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True

        def do_GET(self):
            if time.monotonic() < outage["until"]:
                return self.drop()
            if numbers.get(self.path, 0) > 0:
                body = str(numbers[self.path]).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            super().do_GET()

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            url = urllib.parse.urlsplit(self.path)
            if url.path == "/simulate-outage":
                seconds = float(urllib.parse.parse_qs(url.query).get("seconds", ["10"])[0])
                outage["until"] = time.monotonic() + seconds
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
