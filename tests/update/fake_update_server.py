#!/usr/bin/env python3
"""Stands in for the update endpoint on 127.0.0.1 (an ephemeral port).

Usage: fake_update_server.py ROOT

  GET /files/<name>    the file under ROOT with Content-Length, written in pieces
  GET /chunked/<name>  the file with chunked transfer coding (no declared length),
                       one chunk per piece with a short pause between them
  GET /drip/<name>     declares 10,000,000 bytes, then sends 2 bytes a second
  GET /stall/<name>    declares the file's length, sends its first piece, then
                       nothing more (for up to a minute)
  anything else, or a file that is not there: 404

Each request is logged to ROOT/requests.log as "<path> <Accept header>".
The port is printed on the first line of standard output. The server ends
when its standard input closes, so it never outlives the test that started it.
"""
import http.server
import os
import sys
import threading
import time

PIECE = 16 * 1024
ROOT = os.path.abspath(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(f"{self.path} {self.headers.get('Accept', '')}\n")
        route, _, name = self.path.lstrip("/").partition("/")
        if route == "to-ftp":
            # A redirect the updater must not follow.
            self.send_response(302)
            self.send_header("Location", "ftp://127.0.0.1/" + name)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.join(ROOT, os.path.basename(name))
        if route not in ("files", "chunked", "drip", "stall") or not name or not os.path.isfile(path):
            body = b"not found"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if route in ("drip", "stall"):
            self.send_header("Content-Length", "10000000" if route == "drip" else str(len(data)))
            self.end_headers()
            if route == "stall":
                self.wfile.write(data[:PIECE])
                self.wfile.flush()
            for _ in range(120 if route == "drip" else 300):
                if route == "drip":
                    self.wfile.write(b"\0\0")
                    self.wfile.flush()
                time.sleep(1 if route == "drip" else 0.2)
        elif route == "files":
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for at in range(0, len(data), PIECE):
                self.wfile.write(data[at:at + PIECE])
                self.wfile.flush()
        else:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(data), PIECE):
                piece = data[at:at + PIECE]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.005)
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that stops reading (a size cap, a download given up) is expected


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
