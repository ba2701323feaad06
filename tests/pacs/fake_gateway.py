#!/usr/bin/env python3
"""A stand-in for the PACS vendor's HTTP gateway, for tests on 127.0.0.1.

It answers POSTs to /EVService/EVService.dll with row streams (a 4-byte
header, 0x05 fields with a big-endian base-128 length, 0x04 row ends), Thai
text in TIS-620. It records every request (time, headers, body, how many
requests were being answered at once) and can be scripted to fail.

Start: fake_gateway.py; it prints "PORT <n>" once it listens on an
ephemeral port of 127.0.0.1. Control, on the same port:
  POST /__script  JSON: {"queue": [action, ...], "default": action,
                         "studies": rows, "series": rows or {study: rows},
                         "image_size": n,
                         "files": {sopIUID: path}}
  GET  /__log     JSON: {"requests": [...], "peak": n}
An action is a JSON object:
  {"status": 503}                      a bare status (no body)
  {"rows": [[field, ...], ...]}        a row stream; a field is a text,
                                       {"hex": "..."} or {"dicom": n, "tag": "t"}
  {"raw_size": n}                      exactly n bytes of answer
  {"operation": true}                  answer by operation: the scripted
                                       studies, series (of the queried
                                       study when scripted per study), or an
                                       image per sopIUID
                                       (the named file when "files" has it)
  and, with any of them: "delay": s (before the head), "drop": true (close
  without answering), "short": k (declare the whole length, send k bytes,
  close), "stall": s (send half the body, wait s, send the rest),
  "redirect": url (answer 307 with that Location), "hold": s (answer after s).
The queue is used first, one action per request; then the default.
"""

import json
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HEADER = b"EVS\x01"
START = time.monotonic()


def tis620(text):
    out = bytearray()
    for ch in text:
        cp = ord(ch)
        if 0x0E01 <= cp <= 0x0E5B:
            out.append(cp - 0x0D60)
        elif cp <= 0xFF and not 0xA1 <= cp <= 0xFB:
            out.append(cp)
        else:
            raise ValueError("not representable in TIS-620: U+%04X" % cp)
    return bytes(out)


def base128(length):
    groups = [length & 0x7F]
    length >>= 7
    while length:
        groups.append(0x80 | (length & 0x7F))
        length >>= 7
    return bytes(reversed(groups))


def dicom_file(size, tag):
    """A stand-in Part 10 file: 128-byte preamble, "DICM", then filler made of the tag."""
    body = bytearray(b"\x00" * 128 + b"DICM")
    filler = (tag or "x").encode()
    while len(body) < size:
        body += filler
    return bytes(body[:size])


def field_bytes(field):
    if isinstance(field, str):
        return tis620(field)
    if "hex" in field:
        return bytes.fromhex(field["hex"])
    if "dicom" in field:
        return dicom_file(field["dicom"], field.get("tag", ""))
    if "file" in field:
        with open(field["file"], "rb") as f:
            return f.read()
    raise ValueError("unknown field %r" % (field,))


def row_stream(rows):
    out = bytearray(HEADER)
    for row in rows:
        for field in row:
            data = field_bytes(field)
            out += b"\x05" + base128(len(data)) + data
        out += b"\x04\x00"
    return bytes(out)


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.queue = []
        self.default = {"operation": True}
        self.studies = []
        self.series = []
        self.image_size = 1024
        self.files = {}
        self.requests = []
        self.active = 0
        self.peak = 0


STATE = State()


def study_of_key(key):
    """The study UID of a series query's key: StudyInfo.Study_Instance_UID='<uid>'."""
    _, _, quoted = key.partition("=")
    return quoted.strip("'")


def answer_by_operation(form):
    command = form.get("MfcISAPICommand", "")
    if command == "sqlminus" and form.get("file") == "SelectStudy26.sql":
        return row_stream(STATE.studies)
    if command == "sqlminus" and form.get("file") == "SelectSeriesImage19a.sql":
        if isinstance(STATE.series, dict):
            return row_stream(STATE.series.get(study_of_key(form.get("key", "")), []))
        return row_stream(STATE.series)
    if command == "getImage":
        sop = form.get("sopIUID", "")
        if sop in STATE.files:
            return row_stream([["image", {"file": STATE.files[sop]}]])
        return row_stream([["image", {"dicom": STATE.image_size, "tag": sop}]])
    return HEADER


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length else b""

    def send_bytes(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/__log":
            with STATE.lock:
                log = json.dumps({"requests": STATE.requests, "peak": STATE.peak}).encode()
            self.send_bytes(200, log, [("Content-Type", "application/json")])
        else:
            self.send_bytes(404, b"")

    def do_POST(self):
        body = self.read_body()
        if self.path == "/__script":
            script = json.loads(body or b"{}")
            with STATE.lock:
                STATE.queue = list(script.get("queue", []))
                STATE.default = script.get("default", {"operation": True})
                STATE.studies = script.get("studies", [])
                STATE.series = script.get("series", [])
                STATE.image_size = script.get("image_size", 1024)
                STATE.files = script.get("files", {})
                STATE.requests = []
                STATE.peak = 0
            self.send_bytes(200, b"{}")
            return
        arrived = time.monotonic() - START
        with STATE.lock:
            STATE.active += 1
            STATE.peak = max(STATE.peak, STATE.active)
            record = {
                "t": arrived,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
                "active": STATE.active,
                "client_port": self.client_address[1],
            }
            STATE.requests.append(record)
            action = STATE.queue.pop(0) if STATE.queue else STATE.default
        try:
            self.answer(action, body)
        finally:
            with STATE.lock:
                STATE.active -= 1
                record["end"] = time.monotonic() - START

    def answer(self, action, body):
        time.sleep(action.get("delay", 0) + action.get("hold", 0))
        if action.get("drop"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "redirect" in action:
            self.send_bytes(action.get("status", 307), b"", [("Location", action["redirect"])])
            return
        status = action.get("status", 200)
        if "rows" in action:
            data = row_stream(action["rows"])
        elif "raw_size" in action:
            data = (HEADER + b"\x00" * action["raw_size"])[: action["raw_size"]]
        elif action.get("operation"):
            form = dict(urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True))
            data = answer_by_operation(form)
        else:
            data = b""
        if "short" in action:
            self.close_connection = True
            self.send_response(status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: action["short"]])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "stall" in action:
            half = len(data) // 2
            self.send_response(status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:half])
            self.wfile.flush()
            time.sleep(action["stall"])
            try:
                self.wfile.write(data[half:])
            except OSError:
                pass
            return
        self.send_bytes(status, data)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass  # the client gave up on a slow or broken answer: that is the test


def exit_with_parent():
    """The test that started us holds our stdin; when it ends, so do we."""
    sys.stdin.buffer.read()
    import os
    os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
