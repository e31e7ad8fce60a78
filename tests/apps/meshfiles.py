#!/usr/bin/env python3
"""Writes small mesh files of every imported format, with the standard library alone.

  meshfiles.py OUT [N]   writes into OUT: grid.obj (+ grid.mtl, red.png, blue.png), grid.glb (an
                         embedded PNG), grid.ng, grid.fbx (binary 7.4, compressed arrays, an
                         embedded PNG) and grid.expected, the vertex and triangle counts each
                         import stores. The mesh is an N x N grid of quads (default 4) split in
                         two halves of two materials.
"""
import os
import struct
import sys
import zlib


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def grid(n):
    """Shared points of an n x n grid of quads in the z = 0 plane, the quads as point indices."""
    points = [(float(x), float(y), 0.0) for y in range(n + 1) for x in range(n + 1)]
    quads = []
    for y in range(n):
        for x in range(n):
            a = y * (n + 1) + x
            quads.append((a, a + 1, a + n + 2, a + n + 1))
    return points, quads


def write_obj(out, n):
    points, quads = grid(n)
    with open(os.path.join(out, "grid.mtl"), "w") as f:
        f.write("newmtl red\nKd 1 0 0\nmap_Kd red.png\nnewmtl blue\nKd 0 0 1\nmap_Kd blue.png\n")
    with open(os.path.join(out, "red.png"), "wb") as f:
        f.write(png(8, 4, (255, 0, 0)))
    with open(os.path.join(out, "blue.png"), "wb") as f:
        f.write(png(4, 8, (0, 0, 255)))
    lines = ["mtllib grid.mtl"]
    lines += ["v %g %g %g" % p for p in points]
    lines += ["vt %g %g" % (p[0] / n, p[1] / n) for p in points]
    for i, q in enumerate(quads):
        if i == 0:
            lines.append("usemtl red")
        if i == len(quads) // 2:
            lines.append("usemtl blue")
        lines.append("f " + " ".join("%d/%d" % (k + 1, k + 1) for k in q))
    with open(os.path.join(out, "grid.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    # Shared, except that the points between the two materials' halves are split.
    return len(points) + (n + 1), 2 * len(quads)


def write_ng(out, n):
    points, quads = grid(n)
    data = struct.pack("<i", len(points))
    for p in points:
        data += struct.pack("<3f", *(c * 8.0 for c in p))
    for a, b, c, d in quads:
        data += struct.pack("<6i", a, b, c, a, c, d)
    with open(os.path.join(out, "grid.ng"), "wb") as f:
        f.write(data)
    return len(points), 2 * len(quads)


def write_glb(out, n):
    import json
    points, quads = grid(n)
    positions = b"".join(struct.pack("<3f", *p) for p in points)
    uvs = b"".join(struct.pack("<2f", p[0] / n, p[1] / n) for p in points)
    wide = len(points) > 65535
    indices = b"".join(struct.pack("<6I" if wide else "<6H", a, b, c, a, c, d) for a, b, c, d in quads)
    image = png(4, 4, (0, 255, 0))
    chunks = [positions, uvs, indices, image]
    views, offset, binary = [], 0, b""
    for c in chunks:
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(c)})
        pad = (4 - len(c) % 4) % 4
        binary += c + b"\x00" * pad
        offset += len(c) + pad
    doc = {
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": views,
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(points), "type": "VEC3",
             "min": [0, 0, 0], "max": [n, n, 0]},
            {"bufferView": 1, "componentType": 5126, "count": len(points), "type": "VEC2"},
            {"bufferView": 2, "componentType": 5125 if wide else 5123, "count": 6 * len(quads), "type": "SCALAR"},
        ],
        "images": [{"bufferView": 3, "mimeType": "image/png"}],
        "textures": [{"source": 0}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
        "nodes": [{"mesh": 0}],
        "scenes": [{"nodes": [0]}],
        "scene": 0,
    }
    text = json.dumps(doc).encode()
    text += b" " * ((4 - len(text) % 4) % 4)
    body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\x00") + binary
    with open(os.path.join(out, "grid.glb"), "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body)
    return len(points), 2 * len(quads)


# ---- binary FBX ------------------------------------------------------------------------------

def fbx_property(value):
    kind, data = value
    if kind in "YCILFD":
        return kind.encode() + struct.pack({"Y": "<h", "C": "<B", "I": "<i", "L": "<q", "F": "<f", "D": "<d"}[kind], data)
    if kind in "SR":
        return kind.encode() + struct.pack("<I", len(data)) + data
    fmt = {"d": "d", "i": "i", "l": "q", "f": "f", "b": "B"}[kind]
    raw = struct.pack("<%d%s" % (len(data), fmt), *data)
    packed = zlib.compress(raw)
    return kind.encode() + struct.pack("<III", len(data), 1, len(packed)) + packed


def fbx_node(name, properties, children, at):
    props = b"".join(fbx_property(p) for p in properties)
    head = 13 + len(name) + len(props)
    body = b""
    for child in children:
        body += fbx_node(*child, at + head + len(body))
    if children:
        body += b"\x00" * 13
    end = at + head + len(body)
    return struct.pack("<IIIB", end, len(properties), len(props), len(name)) + name.encode() + props + body


def write_fbx(out, n):
    points, quads = grid(n)
    polygon = []
    for q in quads:
        polygon += [q[0], q[1], q[2], -q[3] - 1]
    uv_index = list(range(4 * len(quads)))
    uv = []
    for q in quads:
        for k in q:
            uv += [points[k][0] / n, points[k][1] / n]
    flat = [c for p in points for c in p]
    S = lambda s: ("S", s.encode() if isinstance(s, str) else s)
    geometry = ("Geometry", [("L", 10), S(b"grid\x00\x01Geometry"), S("Mesh")], [
        ("Vertices", [("d", flat)], []),
        ("PolygonVertexIndex", [("i", polygon)], []),
        ("LayerElementUV", [("I", 0)], [
            ("MappingInformationType", [S("ByPolygonVertex")], []),
            ("ReferenceInformationType", [S("IndexToDirect")], []),
            ("UV", [("d", uv)], []),
            ("UVIndex", [("i", uv_index)], []),
        ]),
    ])
    image = png(4, 4, (255, 255, 0))
    objects = ("Objects", [], [
        geometry,
        ("Model", [("L", 20), S(b"grid\x00\x01Model"), S("Mesh")], [
            ("Version", [("I", 232)], []),
            ("Properties70", [], [("P", [S("Lcl Translation"), S("Lcl Translation"), S(""), S("A"),
                                         ("D", 0.0), ("D", 0.0), ("D", 0.0)], [])])]),
        ("Material", [("L", 30), S(b"yellow\x00\x01Material"), S("")], [
            ("Version", [("I", 102)], []), ("ShadingModel", [S("phong")], [])]),
        # A texture name that must never choose where its bytes are written.
        ("Texture", [("L", 40), S(b"tex\x00\x01Texture"), S("")], [
            ("FileName", [S("../config.xml")], []), ("RelativeFilename", [S("..\\config.xml")], [])]),
        ("Video", [("L", 50), S(b"tex\x00\x01Video"), S("Clip")], [("Content", [("R", image)], [])]),
    ])
    connections = ("Connections", [], [
        ("C", [S("OO"), ("L", 20), ("L", 0)], []),
        ("C", [S("OO"), ("L", 10), ("L", 20)], []),
        ("C", [S("OO"), ("L", 30), ("L", 20)], []),
        ("C", [S("OP"), ("L", 40), ("L", 30), S("DiffuseColor")], []),
        ("C", [S("OO"), ("L", 50), ("L", 40)], []),
    ])
    data = b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400)
    for node in [("FBXHeaderExtension", [], [("FBXVersion", [("I", 7400)], [])]), objects, connections]:
        data += fbx_node(*node, len(data))
    data += b"\x00" * 13
    with open(os.path.join(out, "grid.fbx"), "wb") as f:
        f.write(data)
    # The corners of a grid point share its texture coordinate, so they share a vertex.
    return len(points), 2 * len(quads)


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    os.makedirs(out, exist_ok=True)
    counts = {"grid.obj": write_obj(out, n), "grid.ng": write_ng(out, n), "grid.glb": write_glb(out, n),
              "grid.fbx": write_fbx(out, n)}
    with open(os.path.join(out, "grid.expected"), "w") as f:
        for name, (vertices, triangles) in counts.items():
            f.write("%s %d %d\n" % (name, vertices, triangles))


if __name__ == "__main__":
    main()
