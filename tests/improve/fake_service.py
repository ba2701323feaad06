#!/usr/bin/env python3
"""A stand-in for the maker's statistics and feedback service, for tests.

The real service takes one POST of a JSON body at one address and answers
HTTP 200 with a JSON object whose "ok" is true when it accepts, 400 when it
refuses the body and 429 when asked too often. This fake answers by the path
of the request, so one server covers every outcome:

  /ok            200 {"ok":true}
  /ref-ticket    200 {"ok":true,"ref":"ticket 2025-0001-abc"}
  /ref-number    200 {"ok":true,"ref":12}
  /refuse        400
  /busy          429
  /error         500
  /unavailable   503
  /ok-false      200 {"ok":false}
  /ok-string     200 {"ok":"true"}
  /array         200 [{"ok":true}]
  /not-json      200 hello
  /empty         200 with an empty body
  /huge          200 {"ok":true,"pad":"xxx..."} of 1 MiB
  /redirect      302 to /ok on this server
  /silent        reads the request and never answers
  /trickle       200 headers, then one byte of the body every 50 ms
  /seq/A,B,...   the n-th request to this exact path is answered as /A, /B, ...
                 (the last one repeats)

Every request is appended to the log file as one JSON line:
{"path", "method", "type" (Content-Type), "body"}.

Usage: fake_service.py CERT KEY LOG. The port is printed on the first line.
"""
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

CERT, KEY, LOG = sys.argv[1:4]
LOCK = threading.Lock()
SEEN = {}

REPLIES = {
    "ok": (200, b'{"ok":true}'),
    "ref-ticket": (200, '{"ok":true,"ref":"ticket 2025-0001-abc"}'.encode()),
    "ref-number": (200, b'{"ok":true,"ref":12}'),
    "refuse": (400, b'{"ok":false}'),
    "busy": (429, b'{"ok":false}'),
    "error": (500, b"oops"),
    "unavailable": (503, b"later"),
    "ok-false": (200, b'{"ok":false}'),
    "ok-string": (200, b'{"ok":"true"}'),
    "array": (200, b'[{"ok":true}]'),
    "not-json": (200, b"hello"),
    "empty": (200, b""),
    "huge": (200, b'{"ok":true,"pad":"' + b"x" * (1 << 20) + b'"}'),
}


def mode_of(path):
    if not path.startswith("/seq/"):
        return path.lstrip("/")
    with LOCK:
        n = SEEN.get(path, 0)
        SEEN[path] = n + 1
    modes = path[len("/seq/"):].split(",")
    return modes[min(n, len(modes) - 1)]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        self.request.settimeout(30)
        self.request.do_handshake()
        super().setup()

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with LOCK, open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "method": "POST",
                                  "type": self.headers.get("Content-Type"),
                                  "body": body.decode("utf-8")}, ensure_ascii=False) + "\n")
        mode = mode_of(self.path)
        if mode == "silent":
            time.sleep(30)
            return
        if mode == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            for _ in range(600):
                self.wfile.write(b" ")
                self.wfile.flush()
                time.sleep(0.05)
            return
        if mode == "redirect":
            self.send_response(302)
            self.send_header("Location", "https://127.0.0.1:%d/ok" % self.server.server_address[1])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status, reply = REPLIES.get(mode, (404, b"no such mode"))
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        # The handshake happens on the handler's thread, so a client that
        # never finishes it cannot hold up the others.
        sock, address = self.socket.accept()
        return CONTEXT.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass


CONTEXT = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
CONTEXT.load_cert_chain(CERT, KEY)
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
