#!/usr/bin/env python3
"""A loopback stand-in for the room web service, for the host program's tests.

usage: fakeroomservice.py WORK PORTFILE
Writes its port to PORTFILE once it listens; every request goes to WORK/requests.log as one
JSON line {"time", "method", "path", "body"}.

Under /serverApp: prepareAndSendRooms lists two public rooms, schedulePrivateInstance books a
code (found at 127.0.0.1 afterwards), getScheduledRoomsForKey lists the bookings,
cancelScheduledRoom removes one, getAccessCodes lists the codes in use, findPrivateInstance
finds a booked code or "lab123" (both at 127.0.0.1; anything else is 404), checkValidRoomHash
answers "True" for "good", acceptServerStatus takes status posts. A base path of /silent never
answers, /broken answers 500, /plain answers without a JSON type; /html answers every
request with 200 and an HTML page, /object with 200 and a JSON object that is no server,
/empty with 200 and an empty JSON list.
"""
import http.server
import json
import os
import sys
import threading
import time

WORK, PORTFILE = sys.argv[1], sys.argv[2]
LOCK = threading.Lock()
BOOKINGS = {}
PUBLIC = [{"instance_id": "Lab", "public_ip": "10.0.0.7", "region": "eu", "usercount": 3, "proc_hash": "abc"},
          {"instance_id": "Annex", "public_ip": "192.168.1.20", "region": "us", "usercount": 0}]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        with LOCK:
            with open(os.path.join(WORK, "requests.log"), "a") as f:
                f.write(json.dumps({"time": time.time(), "method": self.command, "path": self.path,
                                    "body": body}) + "\n")
        mode, path = "", self.path
        for prefix in ("/silent", "/broken", "/plain", "/html", "/object", "/empty"):
            if path.startswith(prefix + "/"):
                mode, path = prefix[1:], path[len(prefix):]
        if mode == "silent":
            time.sleep(3600)
            return
        if mode == "broken":
            return self.answer(500, {"error": "down"})
        if mode == "html":
            return self.answer(200, "<html>busy</html>", "text/html")
        if mode == "object":
            return self.answer(200, {"error": "busy"})
        if mode == "empty":
            return self.answer(200, [])
        parts = path.split("/")[1:]
        if len(parts) < 2 or parts[0] != "serverApp":
            return self.answer(404, {})
        method, args = parts[1], parts[2:]
        with LOCK:
            if method == "prepareAndSendRooms":
                result = (200, PUBLIC)
            elif method == "findPrivateInstance" and len(args) == 1:
                code = args[0]
                if code in BOOKINGS or code == "lab123":
                    result = (200, {"instance_id": "Private " + code, "public_ip": "127.0.0.1", "region": "local",
                                    "usercount": 1, "proc_hash": BOOKINGS.get(code, {}).get("hash", "")})
                else:
                    result = (404, {})
            elif method == "schedulePrivateInstance" and len(args) == 8:
                year, month, day, hour, minute, code, duration, proc = args
                BOOKINGS[code] = {"year": int(year), "month": int(month), "day": int(day), "hour": int(hour),
                                  "minute": int(minute), "accessCode": code, "duration": duration, "hash": proc}
                result = (200, {})
            elif method == "getScheduledRoomsForKey":
                result = (200, [{k: v for k, v in b.items() if k not in ("duration", "hash")}
                                for b in BOOKINGS.values()])
            elif method == "cancelScheduledRoom" and len(args) == 1:
                result = (200, {}) if BOOKINGS.pop(args[0], None) else (404, {})
            elif method == "getAccessCodes":
                result = (200, sorted(BOOKINGS))
            elif method == "checkValidRoomHash" and len(args) == 1:
                return self.answer(200, "True" if args[0] == "good" else "False", "text/html")
            elif method == "acceptServerStatus":
                result = (200, {})
            else:
                result = (404, {})
        if mode == "plain":
            return self.answer(result[0], json.dumps(result[1]), "text/plain")
        self.answer(*result)

    do_GET = handle_any
    do_POST = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(PORTFILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORTFILE + ".tmp", PORTFILE)
server.serve_forever()
