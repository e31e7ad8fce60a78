#!/usr/bin/env python3
"""A loopback stand-in for the Vaultra upload-address service, its object store and the
sharing service, for the host program's tests.

usage: fakevaultra.py WORK PORTFILE
Writes its port to PORTFILE once it listens. Files PUT to /store/... land in WORK/store/...
with their request headers beside them (NAME.headers); every request line goes to
WORK/requests.log with its Authorization header.

/MODE/getUrlUpload/KIND/FILE/SIZE/ answers by MODE: ok (an upload address with a signed
query), 404, 500, nonjson, nourl, silent (never answers).
/share/... is the sharing service (entries 42 active, 5 inactive, 6 with an empty size,
anything else 404; publish, unpublish and delete need "Bearer tok-123").
/files/... serves links: "my talk.qvp" (300 kB), "announced" (announces 2,500,000 bytes),
"unannounced" (no length, the body up to the closed connection), "status204" and
"status304" (no body), "nolocation" (302 without a Location).
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

WORK, PORTFILE = sys.argv[1], sys.argv[2]
LOCK = threading.Lock()


def log(line):
    with LOCK:
        with open(os.path.join(WORK, "requests.log"), "a") as f:
            f.write(line + "\n")


ENTRIES = {
    "42": {"id": 42, "title": "Neurons", "author": "Ada", "date_submitted": "2026-01-02",
           "description": "A talk", "hyperlink": "http://files/talk.qvp",
           "thumbnailUrl": "http://files/t.png", "is_active": True, "dataSize": "12.5"},
    "5": {"id": 5, "title": "Old", "is_active": False},
    "6": {"id": 6, "title": "Sized", "is_active": True, "dataSize": ""},
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/json", length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def record(self):
        log("%s %s %s" % (self.command, self.path, self.headers.get("Authorization", "-")))

    def do_GET(self):
        self.record()
        path = urllib.parse.unquote(self.path)
        parts = self.path.split("/")
        if len(parts) > 2 and parts[2] == "getUrlUpload":
            mode, kind, name = parts[1], parts[3], parts[4]
            if mode == "silent":
                time.sleep(120)
                return
            if mode in ("404", "500"):
                return self.answer(int(mode), b'{"url": "http://127.0.0.1:1/never"}')
            if mode == "nonjson":
                return self.answer(200, b"<html>busy</html>", "text/html")
            if mode == "nourl":
                return self.answer(200, b'{"address": "http://127.0.0.1:1/x"}')
            url = "http://127.0.0.1:%d/store/%s/%s?X-Amz-Signature=s3cret&X-Amz-Expires=60" % (
                self.server.server_address[1], kind, name)
            return self.answer(200, json.dumps({"url": url}).encode())
        if path.startswith("/share/presentation/") or path.startswith("/share/project/"):
            entry = ENTRIES.get(path.rsplit("/", 1)[1])
            if entry is None:
                return self.answer(404, b"{}")
            return self.answer(200, json.dumps(entry).encode())
        if self.path == "/files/my%20talk.qvp":
            return self.answer(200, b"q" * 300000, "application/octet-stream")
        if path == "/files/announced":
            self.send_response(200)
            self.send_header("Content-Length", "2500000")
            self.end_headers()
            try:
                self.wfile.write(b"x" * 65536)
                time.sleep(5)
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/files/unannounced":
            return self.answer(200, b"b" * 100, "application/octet-stream", length=False)
        # Answers that carry no file although their status is below 400.
        if path in ("/files/status204", "/files/status304"):
            self.send_response(int(path[-3:]))
            self.end_headers()
            return
        if path == "/files/nolocation":
            return self.answer(302, b"moved", "text/plain")
        self.answer(404, b"{}")

    def do_PUT(self):
        self.record()
        length = int(self.headers.get("Content-Length", "0"))
        target = os.path.join(WORK, "store", *urllib.parse.unquote(self.path.split("?")[0]).split("/")[2:])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            left = length
            while left:
                chunk = self.rfile.read(min(left, 1 << 20))
                if not chunk:
                    break
                f.write(chunk)
                left -= len(chunk)
        with open(target + ".headers", "w") as f:
            for name, value in self.headers.items():
                f.write("%s: %s\n" % (name.lower(), value))
        self.answer(200, b"")

    def changes(self):
        self.record()
        if self.headers.get("Authorization") != "Bearer tok-123":
            return self.answer(401, b"{}")
        self.answer(200, b"{}")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        if self.path in ("/share/presentation/", "/share/project/"):
            self.record()
            with open(os.path.join(WORK, "submitted.json"), "wb") as f:
                f.write(body)
            return self.answer(201, b"{}")
        self.changes()

    def do_DELETE(self):
        self.changes()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(PORTFILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORTFILE + ".tmp", PORTFILE)
server.serve_forever()
