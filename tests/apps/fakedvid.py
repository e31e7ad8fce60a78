#!/usr/bin/env python3
"""A DVID stand-in on loopback for the DVID slice tool's host test: serves 8-bit planes of a
checkerboard volume (cubes of 8 voxels, 40 and 200) for the two request shapes the engine
sends, and appends each request path to a log.

  fakedvid.py PORT_FILE LOG
Writes the port it listens on to PORT_FILE, then serves until killed."""
import http.server
import math
import re
import sys


def value(x, y, z):
    return 200 if (math.floor(x / 8) + math.floor(y / 8) + math.floor(z / 8)) % 2 else 40


RAW = re.compile(r"/api/node/[^/]+/[^/]+/raw/(\d)_(\d)/(\d+)_(\d+)/(-?\d+)_(-?\d+)_(-?\d+)$")
ARB = re.compile(r"/api/node/[^/]+/[^/]+/arb/([-\d.]+)_([-\d.]+)_([-\d.]+)/([-\d.]+)_([-\d.]+)_([-\d.]+)/"
                 r"([-\d.]+)_([-\d.]+)_([-\d.]+)/([\d.]+)")


def plane(origin, xstep, ystep, width, height):
    out = bytearray(width * height)
    for j in range(height):
        for i in range(width):
            p = [origin[k] + i * xstep[k] + j * ystep[k] for k in range(3)]
            out[j * width + i] = value(*p)
    return bytes(out)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[2], "a") as log:
            log.write(self.path + "\n")
        m = RAW.match(self.path)
        if m:
            a, b, w, h = (int(m.group(i)) for i in range(1, 5))
            origin = [int(m.group(i)) for i in range(5, 8)]
            xs = [1 if k == a else 0 for k in range(3)]
            ys = [1 if k == b else 0 for k in range(3)]
            body = plane(origin, xs, ys, w, h)
        else:
            m = ARB.match(self.path)
            if not m:
                self.send_error(404)
                return
            c = [float(m.group(i)) for i in range(1, 10)]
            res = float(m.group(10))
            tl, tr, bl = c[0:3], c[3:6], c[6:9]
            w = round(math.dist(tl, tr) / res)
            h = round(math.dist(tl, bl) / res)
            xs = [(tr[k] - tl[k]) / w for k in range(3)]
            ys = [(bl[k] - tl[k]) / h for k in range(3)]
            body = plane(tl, xs, ys, w, h)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[1], "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()
