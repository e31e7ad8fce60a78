"""Serves a small binary glTF avatar on loopback for the host program's room tests: a cube of
0.3 units, textured in one flat colour (magenta), centred where an avatar's head sits
(0.648 above its origin), so that a user's head point is the cube's centre.

usage: avatarhead.py WORK PORT_FILE
Serves GET /head.glb; writes the port to PORT_FILE once listening and appends each request's
path to WORK/avatar-requests.log."""
import http.server
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from meshfiles import png  # noqa: E402

HALF = 0.15
HEAD_HEIGHT = 0.648


def cube():
    positions, normals, indices = [], [], []
    for axis in range(3):
        for sign in (-1.0, 1.0):
            n = [0.0, 0.0, 0.0]
            n[axis] = sign
            u, v = [a for a in range(3) if a != axis]
            base = len(positions)
            for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, HEAD_HEIGHT, 0.0]
                p[axis] += sign * HALF
                p[u] += du * HALF
                p[v] += dv * HALF
                positions.append(p)
                normals.append(n)
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, indices


def glb():
    positions, normals, indices = cube()
    binary = bytearray()
    views = []

    def view(data, target=None):
        while len(binary) % 4:
            binary.append(0)
        entry = {"buffer": 0, "byteOffset": len(binary), "byteLength": len(data)}
        if target:
            entry["target"] = target
        binary.extend(data)
        views.append(entry)
        return len(views) - 1

    floats = lambda rows: struct.pack("<%df" % (len(rows) * len(rows[0])), *[x for r in rows for x in r])
    position = view(floats(positions), 34962)
    normal = view(floats(normals), 34962)
    uv = view(floats([[0.5, 0.5]] * len(positions)), 34962)
    index = view(struct.pack("<%dH" % len(indices), *indices), 34963)
    image = view(png(2, 2, (255, 0, 255)))
    lo = [min(p[i] for p in positions) for i in range(3)]
    hi = [max(p[i] for p in positions) for i in range(3)]
    document = {
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": views,
        "accessors": [
            {"bufferView": position, "componentType": 5126, "count": len(positions), "type": "VEC3", "min": lo, "max": hi},
            {"bufferView": normal, "componentType": 5126, "count": len(normals), "type": "VEC3"},
            {"bufferView": uv, "componentType": 5126, "count": len(positions), "type": "VEC2"},
            {"bufferView": index, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
        "images": [{"bufferView": image, "mimeType": "image/png"}],
        "textures": [{"source": 0}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "meshes": [{"name": "Head", "primitives": [
            {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3, "material": 0, "mode": 4}]}],
        "nodes": [{"mesh": 0}],
        "scenes": [{"nodes": [0]}],
        "scene": 0,
    }
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    while len(binary) % 4:
        binary.append(0)
    total = 12 + 8 + len(text) + 8 + len(binary)
    return (b"glTF" + struct.pack("<II", 2, total) + struct.pack("<I", len(text)) + b"JSON" + text +
            struct.pack("<I", len(binary)) + b"BIN\x00" + bytes(binary))


def main():
    work, port_file = sys.argv[1], sys.argv[2]
    body = glb()
    log = os.path.join(work, "avatar-requests.log")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(log, "a") as f:
                f.write(self.path + "\n")
            if self.path != "/head.glb":
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "model/gltf-binary")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
