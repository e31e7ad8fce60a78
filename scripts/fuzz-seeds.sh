#!/usr/bin/env bash
# Writes the seed inputs of every fuzz target into OUT/<target>/:  scripts/fuzz-seeds.sh OUT
# The fuzz runs start from them and the normal build replays them as tests. All are made here
# from small hand-written descriptions (and DCMTK's and OpenJPEG's tools for the DICOM ones).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Seeds: small archives (stored, deflated, zip64 fields, folders) and the shipped settings.
mkdir -p "$out/fuzz_zipreader" "$out/fuzz_configxml"
python3 - "$out/fuzz_zipreader" <<'PY'
import sys, zipfile
for i, method in enumerate([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]):
    with zipfile.ZipFile(f"{sys.argv[1]}/seed{i}.zip", "w", method) as z:
        z.writestr("dir/", b"")
        with z.open("dir/a.txt", "w", force_zip64=True) as f:
            f.write(b"voxel " * 40)
        z.writestr("b.bin", bytes(range(256)))
PY
cp "$root"/resources/*.xml "$out/fuzz_configxml/"

# Block containers: one raw 4x4x4 8-bit block (height 0), and a height-1 tree of 16-bit
# blocks whose last record is missing from the index, both with their index tables.
mkdir -p "$out/fuzz_container"
python3 - "$out/fuzz_container" <<'PY'
import struct, sys
def container(block, height, dtype, bpv, paths):
    u = block[0] * block[1] * block[2] * bpv
    out = bytearray(b"qvis" + struct.pack("<I", 2) + struct.pack("<7i", *block, 1, height, 1, dtype))
    per_frame = (8 ** (height + 1) - 1) // 7
    size = 1
    while size < per_frame:
        size *= 2
    offsets = [0] * size
    for path in paths:
        offsets[path] = len(out)
        payload = struct.pack("<ii", -1, u) + bytes((path * 7 + i) % 251 for i in range(u))
        out += struct.pack("<I4i", 0x75677666, len(payload), 0, path, 0) + payload + struct.pack("<I", 0x46687869)
    table = len(out)
    out += struct.pack("<3i", size, per_frame, size) + struct.pack("<%dQ" % size, *offsets)
    out += struct.pack("<Q", table) + b"INDX"
    return bytes(out)
open(sys.argv[1] + "/seed0.qvg", "wb").write(container((4, 4, 4), 0, 0, 1, [0]))
open(sys.argv[1] + "/seed1.qvg", "wb").write(container((4, 2, 2), 1, 1, 2, range(9)))
PY

# Mask octree files: blocks of 4x4x4 16-bit voxels in a height-1 tree of two frames, one
# complete and one whose last append was cut off inside its new index.
mkdir -p "$out/fuzz_maskoctree"
python3 - "$out/fuzz_maskoctree" <<'PY'
import struct, sys
def mask(entries):
    out = bytearray(struct.pack("<II", 0x5EDA8A6D, 2) + struct.pack("<7i", 4, 4, 4, 2, 1, 1, 1))
    offsets = [0] * 32
    for frame, node in entries:
        offsets[frame * 9 + node] = len(out)
        payload = bytes((node * 5 + i) % 7 for i in range(128))
        out += struct.pack("<I4i", 0x75677666, 128, frame, node, 2) + payload + struct.pack("<I", 0x46687869)
    table = len(out)
    out += struct.pack("<3i", 32, 9, 32) + struct.pack("<32Q", *offsets) + struct.pack("<Q", table) + b"INDX"
    return bytes(out)
d = sys.argv[1]
open(d + "/seed0.qvk", "wb").write(mask([(0, 0), (0, 3), (1, 8)]))
open(d + "/seed1.qvk", "wb").write(mask([(0, 1)]) + struct.pack("<3i", 32, 9, 32) + bytes(60))
PY

# Define lists with stage texts (list, a zero byte, the text) and small PVR files: RGBA with
# mips and metadata, BC1 with mips, a BC3 cube map.
mkdir -p "$out/fuzz_definelist" "$out/fuzz_pvr"
printf 'A;B=2\0// c\n#version 450 core\nvoid main(){}\n' > "$out/fuzz_definelist/seed0"
printf ' X = 1 ; _y\0void main(){}' > "$out/fuzz_definelist/seed1"
python3 - "$out/fuzz_pvr" <<'PY'
import struct, sys
def pvr(low, high, w, h, faces, mips, meta=b""):
    head = struct.pack("<13I", 0x03525650, 0, low, high, 0, 0, h, w, 1, 1, faces, mips, len(meta)) + meta
    body = b""
    for i in range(mips):
        lw, lh = max(1, w >> i), max(1, h >> i)
        size = lw * lh * 4 if high else ((lw + 3) // 4) * ((lh + 3) // 4) * (8 if low == 7 else 16)
        body += bytes((i * 31 + k) % 256 for k in range(size)) * faces
    return head + body
open(sys.argv[1] + "/rgba.pvr", "wb").write(pvr(0x61626772, 0x08080808, 8, 4, 1, 4, b"meta" * 3))
open(sys.argv[1] + "/bc1.pvr", "wb").write(pvr(7, 0, 16, 16, 1, 5))
open(sys.argv[1] + "/cube.pvr", "wb").write(pvr(11, 0, 8, 8, 6, 2))
PY

# LIF: a two-channel 16-bit stack of 6 x 4 x 2 in versions 1 and 2, an empty block first.
# CZI: a 16-bit 8 x 6 x 1 image in two sub-blocks with its directory and metadata.
mkdir -p "$out/fuzz_lif" "$out/fuzz_czi"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
for version in (1, 2):
    xml = ('<LMSDataContainerHeader Version="%d"><Element><Data><Image><ImageDescription><Channels>'
           '<ChannelDescription Resolution="16" BytesInc="0"/><ChannelDescription Resolution="16" BytesInc="48"/>'
           '</Channels><Dimensions><DimensionDescription NumberOfElements="6" Length="2e-004" BytesInc="2"/>'
           '<DimensionDescription NumberOfElements="4" Length="1e-004" BytesInc="12"/>'
           '<DimensionDescription NumberOfElements="2" Length="1e-006" BytesInc="96"/></Dimensions>'
           '</ImageDescription><TimeStampList><T/><T/></TimeStampList></Image></Data></Element>'
           '</LMSDataContainerHeader>' % version).encode('utf-16-le')
    data = struct.pack('<IIBI', 0x70, 5 + len(xml), 0x2A, len(xml) // 2) + xml
    for n, block in enumerate([b'', bytes(range(192)), bytes((100 + i) % 256 for i in range(192))]):
        name = ('MemBlock_%d' % n).encode('utf-16-le')
        size = struct.pack('<Q' if version == 2 else '<I', len(block))
        data += struct.pack('<IIB', 0x70, 0, 0x2A) + size + struct.pack('<BI', 0x2A, len(name) // 2) + name + block
    open('%s/fuzz_lif/seed%d.lif' % (out, version), 'wb').write(data)

def segment(ident, data):
    return ident.ljust(16, b'\0') + struct.pack('<qq', len(data), len(data)) + data
def entry(pos, x, w):
    e = b'DV' + struct.pack('<iqiiB5xi', 1, pos, 0, 0, 0, 5)
    for letter, start, size in ((b'X', x, w), (b'Y', 0, 6), (b'Z', 0, 1), (b'T', 0, 1), (b'C', 0, 1)):
        e += letter.ljust(4, b'\0') + struct.pack('<iifi', start, size, float(start), size)
    return e
czi = bytearray(segment(b'ZISRAWFILE', bytes(80)))
entries = b''
for x in (0, 4):
    pos = len(czi)
    pixels = bytes((x + i) % 256 for i in range(4 * 6 * 2))
    data = struct.pack('<iiq', 0, 0, len(pixels)) + entry(pos, x, 4)
    czi += segment(b'ZISRAWSUBBLOCK', data.ljust(256, b'\0') + pixels)
    entries += entry(pos, x, 4)
directory = len(czi)
czi += segment(b'ZISRAWDIRECTORY', struct.pack('<i', 2).ljust(128, b'\0') + entries)
metadata = len(czi)
xml = (b'<ImageDocument><Metadata><Information><Image><PixelType>Gray16</PixelType><SizeX>8</SizeX>'
       b'<SizeY>6</SizeY><SizeZ>1</SizeZ><SizeC>1</SizeC><Dimensions><Channels><Channel Name="a"/></Channels>'
       b'</Dimensions></Image></Information><Scaling><Items><Distance Id="X"><Value>1E-7</Value></Distance>'
       b'</Items></Scaling></Metadata></ImageDocument>')
czi += segment(b'ZISRAWMETADATA', struct.pack('<i', len(xml)).ljust(256, b'\0') + xml)
czi[32 + 52:32 + 68] = struct.pack('<qq', directory, metadata)
open(out + '/fuzz_czi/seed0.czi', 'wb').write(bytes(czi))
PY

# Web answers: header lines, an empty line, then a JSON body or a small blosc cut-out.
mkdir -p "$out/fuzz_webanswers"
python3 - "$out/fuzz_webanswers" <<'PY'
import struct, sys
d = sys.argv[1]
open(d + "/json.txt", "wb").write(b"HTTP/1.1 200 OK\r\ncontent-type: application/json; charset=utf-8\r\n"
    b"Set-Cookie: a=b\r\n\r\n" b'{"version":"1500","fileName":"x.exe","code":2000,"channels":["em",1],'
    b'"x_start":0,"x_stop":1e3,"message":null,"datatype":"uint16","nested":[[{"a":[]}]]}')
payload = bytes(range(12))  # a 3 x 2 x 1 block of 16-bit samples, stored without compression
open(d + "/cutout.bin", "wb").write(b"\n" + struct.pack("<BBBBIII", 2, 1, 0x02, 2, 12, 12, 16 + 12) + payload)
PY

# Room-service answers: server lists, a found room, booked rooms, codes in use, addresses.
mkdir -p "$out/fuzz_roomservice"
python3 - "$out/fuzz_roomservice" <<'PY'
import sys
d = sys.argv[1]
seeds = [
    b'[{"instance_id":"Lab","public_ip":"10.0.0.7","region":"eu","usercount":3,"proc_hash":"abc"},{}]',
    b'{"instance_id":"Booked","public_ip":"300.1.2.3","usercount":"x"}',
    b'[{"year":2027,"month":3,"day":9,"hour":14,"minute":30,"accessCode":"q1w2e3"},{"year":1e40}]',
    b'["aaaaaa","bbbbbb",1,null]',
    b"127.0.0.1",
    b"99999999999999999999.-5..",
]
for i, seed in enumerate(seeds):
    open("%s/seed%d" % (d, i), "wb").write(seed)
PY

# Annotation files: the first byte picks the importer (see fuzz_annotationfiles.cpp).
mkdir -p "$out/fuzz_annotationfiles"
python3 - "$out/fuzz_annotationfiles" <<'PY'
import sys
seeds = [
    b"color,x,y,z\nRed,1.5,2,3\n3,0,0,0\n",
    b'/** c */{"countingPoints": [{"color": "Blue", "x": 1, "y": 2, "z": 3}, {"color": 2}]}',
    b"#x,y,z\n10,20,30,1\n",
    b"SERIES,COLOR,FRAME,X,Y,Z\n3,Red,1,0,0,0\r\n3,Blue,2,1,1,1\n",
    b"series,frame,x,y,z\nRed,0,1,2,3\nGreen,7,1,1,1\n",
    b'{"traceList": {"Red": [{"frame": 1, "x": 1, "y": 2, "z": 3}], "Other": []}}',
    b"x1,y1,z1,...,xn,yn,zn\n0,0,0,2,0,0,\n1,1,1,4,5,1\n",
    b'{"measurements": [{"anchors": [{"x": 1}, {"y": 2}]}], "angles": [{"position": {"x": 1}, "ref1": {}, "ref2": {"z": 3}}]}',
    b"# OFFSET 1 2 3\n1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n3\t3\t0\t1\t0\t1\t1\n",
    b"#n\n1 1 10 20 30 3 -1\n2 3 1 2 3 1 1\n",
    b"a,b,c\n1,x,.5\n-2,y,+3\n1,2,3,4\n",
    b'{"meshReview": [{"grade": "Good"}, {"grade": "Bad"}, 3]}',
    b"objref soma\r\nsoma = new SectionList()\r\ncreate sections[2]\r\naccess sections[0]\r\nsoma.append()\r\n"
    b"sections[0] {\r\n\tpt3dadd(1, 2, 3, 4) // SWC ID = 1\r\n}\r\naccess sections[1]\r\n"
    b"connect sections[1](0), sections[0](1)\r\nsections[1] {\r\n\tpt3dadd(-1, 0.5, 3, 1)\r\n}\r\n",
]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed{i}", "wb").write(bytes([i]) + seed)
# Files of other writers, each with the byte of its importer: a quoted CSV with a byte-order
# mark and Windows line ends, an SWC file with comments between its samples, a NEURON HOC file.
others = [
    (0, b'\xef\xbb\xbf"color","x","y","z"\r\n"Red","1.5","2","3"\r\n"5","0","0","0"\r\n'),
    (8, b"\xef\xbb\xbf# header\n1 1 0 0 0 2 -1\n# between\n2  3  1 0 0 1  1\n"),
    (12, b"create soma, dend[2]\nsoma { pt3dclear() pt3dadd(0, 0, 0, 10) pt3dadd(10, 0, 0, 10) }\n"
         b"dend[0] {\n  pt3dadd(10, 0, 0, 2)\n  pt3dadd(20, 5, 0, 1)\n}\naccess dend[1]\npt3dadd(5, 0, 0, 1)\n"
         b"connect dend[0](0), soma(1)\nsoma connect dend[1](0), 0.5\n"),
]
for i, (kind, seed) in enumerate(others):
    open(f"{sys.argv[1]}/other{i}", "wb").write(bytes([kind]) + seed)
PY
# TIFF seeds for the image-file target (first byte 1: the TIFF reader): uncompressed pages in
# strips of both byte orders, bit orders and directory places, several pages, one-bit pages.
mkdir -p "$out/fuzz_imagefiles"
python3 - "$out/fuzz_imagefiles" <<'PY'
import struct, sys
def tiff(order="<", width=16, height=12, bits=16, samples=1, rows=4, fill=1, pages=1, first=False):
    line = (width * samples * bits + 7) // 8
    out = bytearray((b"II" if order == "<" else b"MM") + struct.pack(order + "HI", 42, 0))
    link = 4  # where the offset of the next directory goes
    for page in range(pages):
        data = bytes((i * 7 + page) % 251 for i in range(line * height))
        strips = [data[i:i + line * rows] for i in range(0, len(data), line * rows)]
        count = 10 + (fill != 1)
        ifd_size = 2 + 12 * count + 4
        arrays = 8 * len(strips)
        if first:
            ifd = len(out)
            base = ifd + ifd_size + arrays
        else:
            base = len(out)
            ifd = base + len(data)
        offsets, o = [], base
        for s in strips:
            offsets.append(o)
            o += len(s)
        entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, bits), (259, 3, 1, 1),
                   (262, 3, 1, 1 if samples == 1 else 2), (273, 4, len(strips), ifd + ifd_size),
                   (277, 3, 1, samples), (278, 3, 1, rows), (279, 4, len(strips), ifd + ifd_size + 4 * len(strips))]
        if fill != 1:
            entries.append((266, 3, 1, fill))
        entries.append((339, 3, 1, 1))
        entries.sort()
        if len(strips) == 1:  # one value sits in the entry itself
            entries = [(t, ty, n, offsets[0] if t == 273 else len(strips[0]) if t == 279 else v) for t, ty, n, v in entries]
        block = struct.pack(order + "H", len(entries))
        for t, ty, n, v in entries:
            block += struct.pack(order + "HHI", t, ty, n) + (struct.pack(order + "HH", v, 0) if ty == 3 else struct.pack(order + "I", v))
        block += struct.pack(order + "I", 0)
        block += b"".join(struct.pack(order + "I", x) for x in offsets) + b"".join(struct.pack(order + "I", len(s)) for s in strips)
        struct.pack_into(order + "I", out, link, ifd)
        link = ifd + 2 + 12 * len(entries)
        out += (block + data) if first else (data + block)
    return bytes(out)
seeds = [tiff(), tiff(order=">"), tiff(bits=8, width=15, rows=5), tiff(fill=2), tiff(first=True),
         tiff(pages=3, rows=12), tiff(order=">", bits=32, pages=2), tiff(samples=3, bits=8),
         tiff(bits=1, width=20, rows=3)]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed-tiff{i}", "wb").write(b"\x01" + seed)
PY
# An OME-TIFF seed written by tifffile (Debian's python3-tifffile): two channels of three
# planes whose OME-XML orders them.
/usr/bin/python3 - "$out/fuzz_imagefiles" <<'PY'
import io, sys
import numpy, tifffile
out = io.BytesIO()
tifffile.imwrite(out, numpy.arange(120, dtype=numpy.uint8).reshape(3, 2, 4, 5), ome=True,
                 metadata={"axes": "ZCYX", "PhysicalSizeX": 0.5, "PhysicalSizeY": 0.5, "PhysicalSizeZ": 2})
open(sys.argv[1] + "/seed-ometiff", "wb").write(b"\x01" + out.getvalue())
# MinIsWhite, palette, separate colour planes and a pyramid with reduced pages in the chain.
planes = numpy.arange(240, dtype=numpy.uint8).reshape(2, 3, 8, 5)
seeds = {"miniswhite": dict(data=planes[0], photometric="miniswhite"),
         "palette": dict(data=planes[0], photometric="palette",
                         colormap=numpy.arange(768, dtype=numpy.uint16).reshape(3, 256) * 85),
         "separate": dict(data=planes, photometric="rgb", planarconfig="separate", tile=(16, 16))}
for name, arguments in seeds.items():
    out = io.BytesIO()
    tifffile.imwrite(out, metadata=None, **arguments)
    open(sys.argv[1] + "/seed-" + name, "wb").write(b"\x01" + out.getvalue())
out = io.BytesIO()
with tifffile.TiffWriter(out) as tif:
    tif.write(planes[0, 0], metadata=None)
    tif.write(planes[0, 0, ::2, ::2], subfiletype=1, metadata=None)
open(sys.argv[1] + "/seed-pyramid", "wb").write(b"\x01" + out.getvalue())
PY
# DICOM seeds for the image-file target, made with DCMTK and OpenJPEG: raw 16-bit, JPEG
# baseline, JPEG lossless, RLE, JPEG-LS, deflated and JPEG 2000 pixel data (first byte 4: the
# DICOM reader), and a bare code stream (first byte 5).
corpus="$out/fuzz_imagefiles"
mkdir -p "$corpus" "$work"
python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
open(w + "/p16.raw", "wb").write(b"".join(struct.pack("<H", (i * 37) % 4096) for i in range(16 * 12)))
open(w + "/p8.raw", "wb").write(bytes((i * 7) % 256 for i in range(16 * 12)))
PY
dump() {  # bits file transfer-syntax pixel-line
  printf '%s\n' "(0002,0010) UI =$3" "(0008,0016) UI =SecondaryCaptureImageStorage" "(0008,0018) UI [1.2.3.$1]" \
    "(0020,0011) IS [1]" "(0020,0013) IS [1]" "(0028,0002) US 1" "(0028,0004) CS [MONOCHROME2]" \
    "(0028,0010) US 12" "(0028,0011) US 16" "(0028,0100) US $1" "(0028,0101) US $( [ "$1" = 16 ] && echo 12 || echo 8)" \
    "(0028,0103) US 0" "$4" > "$work/$2.txt"
  dump2dcm "$work/$2.txt" "$work/$2.dcm"
}
dump 16 raw16 LittleEndianExplicit "(7fe0,0010) OW =$work/p16.raw"
dump 8 raw8 LittleEndianExplicit "(7fe0,0010) OB =$work/p8.raw"
dcmcjpeg +eb "$work/raw8.dcm" "$work/baseline.dcm"
dcmcjpeg +e1 "$work/raw16.dcm" "$work/lossless.dcm"
dcmcrle "$work/raw16.dcm" "$work/rle.dcm"
dcmcjpls "$work/raw16.dcm" "$work/jpegls.dcm"
dcmconv +td "$work/raw16.dcm" "$work/deflated.dcm"
cp "$work/p16.raw" "$work/p16.rawl" && opj_compress -i "$work/p16.rawl" -o "$work/p16.j2k" -F 16,12,1,12,u -n 2 >/dev/null
dump 16 j2k JPEG2000LosslessOnly "(7fe0,0010) OB (PixelSequence)
(fffe,e000) pi (no value available)
(fffe,e000) pi =$work/p16.j2k
(fffe,e0dd) na (SequenceDelimitationItem)"
for name in raw16 raw8 baseline lossless rle jpegls deflated j2k; do
  { printf '\004'; cat "$work/$name.dcm"; } > "$corpus/seed-$name"
done
{ printf '\005'; cat "$work/p16.j2k"; } > "$corpus/seed-codestream"
# Shader settings: a full export and a few damaged ones.
mkdir -p "$out/fuzz_shadersettings"
printf '%s' '{"ActiveRenderer":"R1","Palette":3,"Renders":{"R0":{"EnabledOptions":["a","CUT_PLANE"],"Sliders":{"u_i":"0.5","u_w":"0.1 0.9","u_c":"1 2 3 4"}},"R1":{"EnabledOptions":["COLORRGB"],"Sliders":{"u_i":"1 1 1"}}}}' > "$out/fuzz_shadersettings/seed0.json"
printf '%s' '{"Palette":"transfer","Renders":{"R0":{"EnabledOptions":["b"]}}}' > "$out/fuzz_shadersettings/seed1.json"
printf '%s' '"{\"Palette\": \"abc\", \"ActiveRenderer\": 2}"' > "$out/fuzz_shadersettings/seed2.json"
# Model files: a square mesh bound to one material under two nested nodes.
mkdir -p "$out/fuzz_modelloader"
python3 - "$out/fuzz_modelloader" <<'PY'
import struct, sys
def s(t):
    t = t.encode()
    return struct.pack("<i", len(t)) + t
channel = struct.pack("<5f", 1, 0.5, 0.25, 1, 0.9) + s("wall.png") + struct.pack("<i", 2)
out = struct.pack("<i", 1) + s("k") + s("v")
out += struct.pack("<i", 1) + s("mat") + channel * 10 + struct.pack("<i", 7)
out += struct.pack("<i", 1) + s("id") + s("mat")
verts = struct.pack("<12f", 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)
out += struct.pack("<i", 1) + s("geom") + struct.pack("<i", 1)
out += struct.pack("<9i", 0, -1, -1, -1, -1, -1, 4, 6, 12) + struct.pack("<6H", 0, 1, 2, 0, 2, 3) + verts + s("sym")
out += s('<c><library_visual_scenes><visual_scene id="v"><node name="a"><translate>1 2 3</translate>'
         '<instance_geometry url="#geom"><bind_material><technique_common><instance_material symbol="sym" '
         'target="#id"/></technique_common></bind_material></instance_geometry><node><rotate>0 0 1 90</rotate>'
         '<matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix></node></node></visual_scene></library_visual_scenes>'
         '<scene><instance_visual_scene url="#v"/></scene></c>')
open(sys.argv[1] + "/seed0.bdae", "wb").write(out)
PY
# GUI layouts: the shipped layouts (first byte picks layout text) and the colour variables
# (first byte "C").
mkdir -p "$out/fuzz_guilayout"
for layout in "$root"/resources/Menus/*.xml; do
  { printf 'L'; cat "$layout"; } > "$out/fuzz_guilayout/seed-$(basename "$layout")"
done
{ printf 'C'; cat "$root/resources/Menus/_ColorVariables.xml"; } > "$out/fuzz_guilayout/seed-colors"

# MouseLight descriptions, read beside the two-level tile tree that the target writes.
mkdir -p "$out/fuzz_mouselight"
python3 - "$out/fuzz_mouselight" <<'PY'
import sys
seeds = [
    b'{"voxelsize_used_um": [0.5, 0.5, 2.0], "origin_um": [10, 20, 30], "swc_offset_um": [1, 2, 3],'
    b' "swc": "traced.swc", "levels": 2, "block_filename": "default.raw"}',
    b'{"levels": 1, "block_filename": "default.raw", "voxelsize_used_um": [1e-3, 2, 3.5e2]}',
    b'{"levels": 0, "block_filename": "1/default.raw", "swc": "1/../x.swc"}',
    b'{"levels": 3, "block_filename": "../default.raw", "origin_um": [1, 2]}',
    # Nesting past the parser's depth limit, as arrays and as objects.
    b'[' * 1001 + b']' * 1001,
    b'{"a":' * 300 + b'1' + b'}' * 300,
]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed{i}.json", "wb").write(seed)
PY

# Volume library index files: a sound one, a damaged one and nesting past the depth limit.
mkdir -p "$out/fuzz_volumelibrary"
python3 - "$out/fuzz_volumelibrary" <<'PY'
import sys
seeds = [
    b'{"entries": [{"name": "cells", "path": "/data/cells/cells.qvg", "thumbnail": "", "creationDate": "2020",'
    b' "dataType": "UINT16", "notes": "", "mandatory": false, "local": true}], "hashes": {"h1": "cells"}}',
    b'{"entries": [ {"name": ',
    b'[' * 1001 + b']' * 1001,
    b'{"entries":' * 500 + b'[]' + b'}' * 500,
]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed{i}.json", "wb").write(seed)
PY

# MetaImage files as the registration program writes them: voxels after the header, and a
# big-endian header naming a raw file beside it.
mkdir -p "$out/fuzz_metaimage"
printf 'ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nElementDataFile = LOCAL\n0123456789abcdef' \
  > "$out/fuzz_metaimage/seed0.mha"
printf 'NDims = 2\nDimSize = 3 1\nBinaryDataByteOrderMSB = True\nElementType = MET_DOUBLE\nElementDataFile = LOCAL\n012345670123456701234567' \
  > "$out/fuzz_metaimage/seed1.mha"

# Shared project settings: a selector byte, then a 4 x 1 RGBA palette raster (type, width,
# height, depth, 16 bytes), or a render's parameter document.
mkdir -p "$out/fuzz_sharedsettings"
python3 - "$out/fuzz_sharedsettings" <<'PY'
import struct, sys
open(f"{sys.argv[1]}/seed0.bin", "wb").write(b"\x00" + struct.pack("<4i", 9, 4, 1, 1) + bytes(range(16)))
open(f"{sys.argv[1]}/seed1.bin", "wb").write(b"\x01" + b'{"u_i": "0.5", "u_w": "0.1 0.9", "u_t": "1 0 0", "u_c": "1 2 3 4"}')
PY

# The shared drawing section: the local slot byte, four bytes of occupied slots, then the
# section's node list (an int32 count, 50 bytes a node).
mkdir -p "$out/fuzz_drawingnodes"
python3 - "$out/fuzz_drawingnodes" <<'PY'
import struct, sys
def node(pos, stroke, kind, size=0.1, brush=0):
    return struct.pack("<10fHii", *pos, 0, 0, 1, 255, 0, 15, size, stroke, kind, brush)
empty = node((0, 0, 0), 0, 0)
nodes = [empty] * 32
nodes[1] = node((1, 2, 3), 7, 1)
nodes[2] = node((0, 0, 0), 0, 2, 2.0)
nodes[3] = node((0, 0, 0), 0, 3)
nodes[4] = node((1, 1, 1), 1, 1, 0.2, 1)
d = sys.argv[1]
open(d + "/section", "wb").write(b"\xff" + struct.pack("<I", 0xffffffff) + struct.pack("<i", 32) + b"".join(nodes))
open(d + "/as-slot-1", "wb").write(b"\x01" + struct.pack("<I", 0x1e) + struct.pack("<i", 32) + b"".join(nodes))
open(d + "/short", "wb").write(b"\x00" + struct.pack("<I", 1) + struct.pack("<i", 3) + b"".join(nodes[:2]))
PY

# Update records and section tables: a mode byte (bit 0 ignores global records, bit 1 puts
# a section-table blob with a 16-bit length first), then records back to back.
mkdir -p "$out/fuzz_staterecords"
python3 - "$out/fuzz_staterecords" <<'PY'
import struct, sys
def rec(t, payload, slot=None):
    return struct.pack("<I", t) + (struct.pack("<i", slot) if slot is not None else b"") + payload
def text(t):
    return struct.pack("<i", len(t)) + t
ident = struct.pack("<16f", *[1.0 if i % 5 == 0 else 0.0 for i in range(16)])
records = (rec(201, ident) + rec(203, struct.pack("<i", 10) + bytes(160)) + rec(204, ident, 3)
           + rec(228, b"\x01", 35) + rec(500, text(b"cells")) + rec(510, text(b"Ada"), 5)
           + rec(506, struct.pack("<i", 1) + struct.pack("<3fii", 1, 2, 3, 4, 5))
           + rec(512, struct.pack("<8if", 10, 20, 11, 21, 255, 0, 0, 255, 1.0))
           + rec(516, struct.pack("<4fI16f", 0, 0, 0, 0, 0x1203, *range(16)))
           + rec(519, text(b"hull") + ident) + rec(520, struct.pack("<4i", 9, 2, 1, 1) + bytes(8))
           + rec(524, struct.pack("<ii3ii", 1, 4, 1, 2, 3, 1) + struct.pack("<i3f", 0, 1, 2, 3))
           + rec(526, struct.pack("<10fHii", *range(10), 7, 1, 2), 31)
           + rec(400, struct.pack("<dI", 1.5, 8) + bytes(range(8)), 2)
           + rec(700, text(b"slide") + struct.pack("<Q", 3) + b"abc"))
d = sys.argv[1]
open(d + "/records", "wb").write(b"\x00" + records)
open(d + "/ignore-global", "wb").write(b"\x01" + records)
offsets = [0, 4, 8, 12, 16, 148, 280, 412, 416, 420, 424, 428, 560, 692, 696, 700, 704, 708, 712, 716, 720, 724,
           728, 744, 760, 764, 768, 900]
sections = bytearray()
for i in range(28):
    if i in (4, 5, 6, 11, 12, 26):
        sections += struct.pack("<i", 32) + struct.pack("<i", 0) * 32
    elif i in (22, 23):
        sections += bytes(16)
    elif i == 27:
        sections += struct.pack("<i", 32) + bytes(32 * 50)
    else:
        sections += struct.pack("<i", 0)
blob = struct.pack("<Q", 28) + struct.pack("<28Q", *offsets) + struct.pack("<Q", len(sections)) + bytes(sections)
open(d + "/table", "wb").write(b"\x02" + struct.pack("<H", len(blob)) + blob + records)
PY

# Data frames: three size bytes, channel count, type, four channel bytes, a 4x4 placement
# (columns), then the voxels: a 16-bit stack placed as is, an RGB 8-bit plane scaled and
# moved, a float stack turned a quarter around z.
mkdir -p "$out/fuzz_dataframe"
python3 - "$out/fuzz_dataframe" <<'PY'
import struct, sys
def frame(size, listed, kind, channels, placement, voxels):
    return bytes(size) + bytes([listed, kind]) + bytes(channels) + struct.pack("<16f", *placement) + voxels
identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
scaled = [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1]
turned = [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1]
d = sys.argv[1]
open(d + "/r16", "wb").write(frame((4, 3, 2), 1, 0 * 4 + 0 + 4, (0, 0, 0, 0), identity, bytes(range(48))))
open(d + "/rgb8", "wb").write(frame((4, 4, 1), 3, 0 * 4 + 2, (0, 1, 2, 0), scaled, bytes((7 * i) % 256 for i in range(48))))
open(d + "/float", "wb").write(frame((2, 2, 2), 0, 4 * 4 + 0, (0, 0, 0, 0), turned, struct.pack("<8f", *range(8))))
PY

# DVID plane answers: status byte (odd: 200), width and height, the server line, the body.
mkdir -p "$out/fuzz_dvidanswers"
python3 - "$out/fuzz_dvidanswers" <<'PY'
import struct, sys
def answer(status, width, height, address, body):
    return bytes([status]) + struct.pack("<hh", width, height) + address + b"\n" + body
d = sys.argv[1]
open(d + "/plane", "wb").write(answer(1, 4, 2, b"http://localhost:8000", bytes(range(8))))
open(d + "/short", "wb").write(answer(3, 4, 3, b"emdata.example.org:80/", bytes(5)))
open(d + "/refused", "wb").write(answer(134, 2, 2, b"https://[::1]:9000", b"not found"))
PY

# Rasters: files (type, size, byte count, then a payload stored raw or as one LZ4 block of
# literals) and records (type, size, raw voxels).
mkdir -p "$out/fuzz_raster"
python3 - "$out/fuzz_raster" <<'PY'
import struct, sys
def lz4_literals(data):  # one sequence of literals only, as a valid LZ4 block
    n = len(data)
    return (bytes([0xF0, n - 15]) if n >= 15 else bytes([n << 4])) + data
d = sys.argv[1]
voxels = bytes(range(48))
open(d + "/file-raw", "wb").write(struct.pack("<6i", 1, 4, 3, 2, 48, 0) + voxels)
block = lz4_literals(bytes(range(16)))
open(d + "/file-lz4", "wb").write(struct.pack("<6i", 0, 4, 4, 1, 16, len(block)) + block)
open(d + "/record-rgba8", "wb").write(struct.pack("<4i", 9, 2, 2, 2) + bytes(range(32)))
open(d + "/record-rgbf", "wb").write(struct.pack("<4i", 14, 2, 2, 1) + struct.pack("<12f", *range(12)))
PY

# Serialised records: a map of names to vec4 lists, a list of byte lists, a string, a
# compressed payload (LZ4 or stored) and an embedded file.
mkdir -p "$out/fuzz_serialisation"
python3 - "$out/fuzz_serialisation" <<'PY'
import struct, sys
def text(t):
    return struct.pack("<i", len(t)) + t
def record(payload, stored):
    out = struct.pack("<i", 2) + text(b"cut") + struct.pack("<i", 1) + struct.pack("<4f", 0, 0, 1, -5)
    out += text(b"clip") + struct.pack("<i", 2) + struct.pack("<8f", 1, 0, 0, 0, 0, 1, 0, 2)
    out += struct.pack("<i", 2) + text(b"ab") + text(b"")
    out += text(b"settings")
    out += struct.pack("<H", len(payload))
    if stored:
        out += struct.pack("<i", 0) + payload
    else:
        block = bytes([len(payload) << 4]) + payload
        out += struct.pack("<i", len(block)) + block
    return out + struct.pack("<Q", 5) + b"inner"
d = sys.argv[1]
open(d + "/lz4", "wb").write(record(bytes(range(12)), False))
open(d + "/stored", "wb").write(record(b"stored bytes", True))
PY

# Marked-up texts: styles, colours, line breaks, several scripts, damaged tags and UTF-8.
mkdir -p "$out/fuzz_textmarkup"
python3 - "$out/fuzz_textmarkup" <<'PY'
import sys
seeds = [
    "Plain words wrapped at a narrow width",
    "<b>bold <i>both</i></b> <c#ff8000ff>orange</c><n>next line",
    "Grüße, Ωμέγα and 日本語 in one run <c#12>short colour</c>",
    "<b>unclosed <i>tags <c#zz>and</b> a stray </i>",
]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed{i}", "wb").write(seed.encode())
open(f"{sys.argv[1]}/seed-bad-utf8", "wb").write(b"\xff\xfe<b>\xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80</b>")
PY

# Teleprompter scripts: the first byte is the font size setting and the mode, the rest the text.
mkdir -p "$out/fuzz_teleprompterscripts"
python3 - "$out/fuzz_teleprompterscripts" <<'PY'
import sys
seeds = [
    b"\x04Good evening, and welcome to the first talk of the day.\nSlide two shows the cortex.",
    b"\x05<b>Single</b> script mode, <c#ff0000ff>red</c><n>and a break",
    b"\x40" + b"x" * 3000,
    b"\x81" + b"<b> " * 800,
    b"\x02\xff\xfe\xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80" + b"\x80" * 1500,
    b"\x7f\r\n\r\n  \t\x00\x01 Gr\xc3\xbc\xc3\x9fe \xe6\x97\xa5\xe6\x9c\xac",
]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed{i}", "wb").write(seed)
PY

# The narration file (first byte 0) and the volume library's index (1; 2 the oldest layout).
mkdir -p "$out/fuzz_libraryindexes"
printf '\0\001\000\322\004\000\000\001\000\000\000\003\000\000\000abc\000\000\000\000\005\000\000\000\004\000\000\000\000\000\000\000rec!\000\000\000\000\000\000\000\000' > "$out/fuzz_libraryindexes/seed0"
printf '\001{"Version": "1.1", "Folders": ["Library", "Library\\\\N"], "Hashes": {"h": "A"}, "Projects": {"a": {"name": "A", "displayPath": "Library\\\\N", "type": "sparse", "grade": 3, "local": false}}}' > "$out/fuzz_libraryindexes/seed1"
printf '\002{"A": {"name": "A", "path": "/p/A.qvg"}}' > "$out/fuzz_libraryindexes/seed2"
# Nesting beyond the JSON reader's limit (it throws there).
{ printf '\001'; head -c 5000 /dev/zero | tr '\0' '['; } > "$out/fuzz_libraryindexes/seed3"

# Script records and texts, upload-address and sharing answers: the first byte picks the
# reader (see fuzz_scriptsharing.cpp).
mkdir -p "$out/fuzz_scriptsharing"
python3 - "$out/fuzz_scriptsharing" <<'PY'
import struct, sys
d = sys.argv[1]
def s(b): return struct.pack("<i", len(b)) + b
open(d + "/python.bin", "wb").write(b"\0" + struct.pack("<i", 2) + s(b"x") + s(b"p") + s(b"y") + s(b"q"))
open(d + "/teleprompter.bin", "wb").write(b"\4" + struct.pack("<i", 1) + s(b"intro") + s(b"scripts/intro.txt") + s(b""))
open(d + "/text.bin", "wb").write(b"\1" + s(b"Hello"))
open(d + "/address.json", "wb").write(b'\2{"url": "https://store.example/projects/a.zip?X-Amz-Signature=s"}')
open(d + "/entry.json", "wb").write(b'\3{"id": 42, "title": "T", "is_active": true, "dataSize": "2.500000"}')
PY

# Counting records: the first byte picks the use (see fuzz_countingrecords.cpp): a stored
# proofreading session, point records, last temporary points, world-state sections 7 and 8,
# and count files with a statistics block.
mkdir -p "$out/fuzz_countingrecords"
python3 - "$out/fuzz_countingrecords" <<'PY'
import struct, sys
d = sys.argv[1]
def session():
    s = struct.pack("<8i", 2, 8, 1, 0, 1, 1, 100, 101) + struct.pack("<6f", 96, 30, 25, 12, 1.5, 0.25)
    s += struct.pack("<9f", 5, 5, 5, 0, 0, 0, 10, 10, 10)
    s += struct.pack("<i2i", 2, 0, 1)
    s += struct.pack("<i", 8) + b"".join(struct.pack("<3f", x * 5, y * 5, z * 5) for z in (0, 1) for y in (0, 1) for x in (0, 1))
    s += struct.pack("<i", 2) + struct.pack("<if", 0, 12.5) + struct.pack("<if", 1, 17.5)
    s += struct.pack("<i", 8) + b"".join(struct.pack("<ii", i, 12) for i in range(8))
    return s
points = b"".join(struct.pack("<3fii", i, -i, 2 * i, i % 7, i) for i in range(5))
seeds = {
    "session": b"\x00" + session(),
    "session-short": b"\x00" + session()[:60],
    "points": b"\x01" + points,
    "temp": b"\x02" + struct.pack("<i", 2) + struct.pack("<6f", 1, 2, 3, 4, 5, 6),
    "sections": b"\x03" + struct.pack("<i", 2) + points[:40],
    "csv": b"\x04" + b"/###\n# Proofreading Statistics\n# 2 of 8 Regions Proofed\n###\ncolor,x,y,z\nRed,1,2,3\n5,4,5,6\n",
    "json": b"\x04" + b'/**\n* Proofreading Statistics\n**/\n{"countingPoints": [{"color": "Blue", "x": 1, "y": 2, "z": 3}]}',
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# Measurement records: the first byte picks the use (see fuzz_measurementrecords.cpp): anchor
# records with older ones and label positions, angle records, world-state sections 14 and 15
# (an angle list, a length list, an absurd count), and CSV and JSON measurement files.
mkdir -p "$out/fuzz_measurementrecords"
python3 - "$out/fuzz_measurementrecords" <<'PY'
import struct, sys
d = sys.argv[1]
anchors = b"".join(struct.pack("<5f", i, 2 * i, 0, 1, i) for i in range(9))
angles = b"".join(struct.pack("<10f", 0, 0, 0, 1, 0, 0, 0, i, 0, 45) for i in range(4))
lengths = struct.pack("<i", 2) + struct.pack("<i", 2) + anchors[:40] + struct.pack("<i", 3) + anchors[40:100]
seeds = {
    "anchors": b"\x00" + struct.pack("<i", 3) + anchors,
    "angles": b"\x01" + struct.pack("<i", 4) + angles,
    "angle-section": b"\x02" + struct.pack("<i", 4) + angles,
    "length-section": b"\x02" + lengths,
    "absurd-count": b"\x02" + struct.pack("<i", 0x7FFFFFFF) + anchors[:40],
    "csv": b"\x03" + b"x1,y1,z1,...,xn,yn,zn\n1,2,3,4,5,6,\n0,0,0,0,0,0,7,7,7,\n",
    "json": b"\x03" + b'{"measurements": [{"anchors": [{"x": 1, "y": 2, "z": 3}, {"x": 4, "y": 5, "z": 6}]}],'
            b' "angles": [{"position": {"x": 0, "y": 0, "z": 0}, "ref1": {"x": 1, "y": 0, "z": 0},'
            b' "ref2": {"x": 0, "y": 1, "z": 0}}]}',
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# Molecules: PDB files (two models, a ligand, CONECT lines, Windows line ends, a short line),
# mmCIF files (struct_conn before atom_site, quoted values, a text field), cache files of
# one and two chains, and the shipped HET dictionary (16-bit header length, header, entries).
mkdir -p "$out/fuzz_pdblines" "$out/fuzz_ciftokenizer" "$out/fuzz_moleculecache" "$out/fuzz_hetdictionary"
python3 "$root/scripts/gen-het-dictionary.py" "$root/scripts/het-residues.txt" "$work"
python3 - "$out" "$work" <<'PY'
import struct, sys
out, work = sys.argv[1], sys.argv[2]
def row(serial, name, residue, chain, sequence, element, record="ATOM", alt=" "):
    return "%-6s%5d %-4s%c%-3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s  " % (
        record, serial, name, alt, residue, chain, sequence, serial * 1.5, -2.25, 3.0, 1.0, 20.0, element)
model = [row(1, " N  ", "ALA", "A", 1, "N"), row(2, " CA ", "ALA", "A", 1, "C", alt="A"),
         row(3, " CA ", "ALA", "A", 1, "C", alt="B"), row(4, " C1 ", "LIG", "B", 501, "FE", "HETATM"),
         row(5, " P  ", " DA", "C", -1 + 2, "P")]
pdb = ["HEADER    SEED", "MODEL        1"] + model + ["ENDMDL", "MODEL        2"] + model + ["ENDMDL",
       "CONECT    1    2    4", "CONECT    4    1", "CONECT    2", "END"]
open(f"{out}/fuzz_pdblines/seed0.pdb", "w").write("\n".join(pdb) + "\n")
open(f"{out}/fuzz_pdblines/seed1.pdb", "w", newline="").write("\r\n".join(model) + "\r\n" + model[0][:70] + "\n")
# Lines trimmed of their trailing blanks, as most writers leave them.
open(f"{out}/fuzz_pdblines/seed2.pdb", "w").write("\n".join(line.rstrip() for line in pdb) + "\n")
cif = """data_SEED
#
_entry.id SEED
_struct.title 'a quoted title'
_struct.pdbx_descriptor
;a text field
over two lines
;
loop_
_struct_conn.id
_struct_conn.ptnr1_label_atom_id
_struct_conn.ptnr1_auth_seq_id
_struct_conn.ptnr1_label_asym_id
_struct_conn.ptnr2_label_atom_id
_struct_conn.ptnr2_auth_seq_id
_struct_conn.ptnr2_label_asym_id
covale1 C1 501 B CA 1 A
metalc1 FE ? C "N" 1 A
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.auth_comp_id
_atom_site.auth_seq_id
_atom_site.label_asym_id
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
ATOM 1 N N ALA 1 A 1.0 2.0 3.0
ATOM 2 C CA ALA 1 A 2.5 -1e1 .5
HETATM 3 C C1 LIG 501 B 5 5 5
HETATM 4 FE FE HEM 0 C 8 8 8
HETATM 5 O O HOH -4 D ? . 1
"""
open(f"{out}/fuzz_ciftokenizer/seed0.cif", "w").write(cif)
open(f"{out}/fuzz_ciftokenizer/seed1.cif", "w").write(cif.replace("\n", " \n").replace("data_SEED", "data_A\n#c\nloop_\n_x.a\n_x.b\n1 2 3 4"))
# As gemmi writes atom_site: label_comp_id without auth_comp_id, two models.
open(f"{out}/fuzz_ciftokenizer/seed2.cif", "w").write(
    "data_G\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n"
    "1 N N ALA A 1 1 2 3 1 A 1\n2 C CA ALA A 1 2 2 3 1 A 1\n3 N N ALA A 1 1 2 3 1 A 2\n")
def atom(serial, name, chain):
    return (struct.pack("<I", 1) + name + b"ALA" + struct.pack("<QQfff", serial, (-3) & (2**64 - 1), 1.0, 2.0, 3.0)
            + chain + struct.pack("<I", 1) + b"C " + struct.pack("<IIIf", 35, 35, 35, 0.85))
def chain(cid, atoms, residues):
    data = struct.pack("<I", 1) + cid + struct.pack("<i", len(atoms)) + b"".join(atoms) + struct.pack("<i", len(residues))
    for sequence, ratoms, bonds in residues:
        data += struct.pack("<I", 1) + b"ALA" + struct.pack("<Q", sequence) + struct.pack("<i", len(bonds))
        data += b"".join(struct.pack("<I", 1) + a + b for a, b in bonds)
        data += struct.pack("<i", len(ratoms)) + b"".join(ratoms)
    return data
a1, a2, a3 = atom(1, b" N  ", b"A "), atom(2, b" CA ", b"A "), atom(3, b" O  ", b"B ")
molecule = struct.pack("<I", 1) + struct.pack("<i", 4) + b"1ABC" + struct.pack("<i", 2)
molecule += chain(b"A ", [a1, a2], [(1, [a1, a2], [(a1, a2)])]) + chain(b"B ", [a3], [(2, [a3], [])])
molecule += struct.pack("<i", 1) + struct.pack("<I", 1) + a1 + a3
open(f"{out}/fuzz_moleculecache/seed0.bin", "wb").write(molecule)
open(f"{out}/fuzz_moleculecache/seed1.bin", "wb").write(struct.pack("<Iiii", 1, 0, 0, 0))
header = open(f"{work}/het_dictionary_header", "rb").read()
entries = open(f"{work}/het_dictionary", "rb").read()
open(f"{out}/fuzz_hetdictionary/seed0", "wb").write(struct.pack("<H", len(header)) + header + entries)
open(f"{out}/fuzz_hetdictionary/seed1", "wb").write(struct.pack("<H", 24) + header[:24] + entries)
PY

# Requests of the local IPC channel: every command, with good and damaged payloads.
mkdir -p "$out/fuzz_ipcrequests"
python3 - "$out/fuzz_ipcrequests" <<'PY'
import struct, sys
def req(i, text=None, nul=True):
    out = struct.pack("<i", i)
    if text is not None:
        out += text.encode() + (b"\0" if nul else b"")
    return out
seeds = {
    "refresh": req(4),
    "open": req(0, "sample"),
    "open-attached": req(0, "sample\tsecond\t"),
    "create": req(1, "/tmp/none/img_000.tif\t/tmp/out\tname\t8\t1,2,3"),
    "create-bad-name": req(1, "/tmp/a.tif\t/tmp/out\t../up\t\t"),
    "create-short": req(1, "/tmp/a.tif\t/tmp/out"),
    "import": req(2, "/tmp/none.json"),
    "export": req(3, "/tmp/none.json"),
    "no-nul": req(0, "sample", False),
    "short": b"\x01\x00",
    "unknown": req(77, "x"),
}
for name, data in seeds.items():
    open(f"{sys.argv[1]}/{name}", "wb").write(data)
PY

# Stored key-frame tracks: the camera track (first byte 0) and the world-state track (1) with
# records of versions 27 and 1 and an empty section blob of the current layout.
mkdir -p "$out/fuzz_keyframetracks"
python3 - "$out/fuzz_keyframetracks" <<'PY'
import struct, sys
out = sys.argv[1]
identity = struct.pack("<8f", 0, 0, 0, 0, 0, 0, 1, 1)
camera = struct.pack("<i", 2) + struct.pack("<i", 0) + identity * 2 + struct.pack("<i", 1000)
camera += struct.pack("<i", 3000) + struct.pack("<8f", 1, 2, 3, 0, 0, 0.7071, 0.7071, 1) + identity + struct.pack("<i", 0)
open(f"{out}/camera", "wb").write(b"\0" + camera)
def record(version, size):
    body = bytearray(size)
    body[6552:6556] = struct.pack("<i", version)
    return bytes(body)
blob = struct.pack("<Q", 28) + struct.pack("<28Q", *([0] * 28)) + struct.pack("<Q", 0)
frames = struct.pack("<i", 0) + record(27, 7820) + blob + struct.pack("<i", 500)
frames += struct.pack("<i", 5000) + record(1, 6556) + blob + struct.pack("<i", 0)
open(f"{out}/worldstate", "wb").write(b"\1" + struct.pack("<i", 2) + frames)
open(f"{out}/worldstate-cut", "wb").write(b"\1" + struct.pack("<i", 2) + frames[:9000])
# A blob of no sections that still carries bytes.
bare = struct.pack("<i", 0) + record(0, 6556) + struct.pack("<QQ", 0, 5) + b"bytes" + struct.pack("<i", 0)
open(f"{out}/worldstate-bare-blob", "wb").write(b"\1" + struct.pack("<i", 1) + bare)
PY

# The wire layer: deltas made by a small differ of our own, datagrams of every packet type
# with fragments, and TCP streams with keep-alives and split messages.
mkdir -p "$out/fuzz_bdelta" "$out/fuzz_datagrams" "$out/fuzz_tcpstream"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def seed(target, name, data):
    open(f"{out}/{target}/{name}", "wb").write(data)
old = bytes((i * 7) % 251 for i in range(300))
def pair(old, delta):
    return struct.pack("<H", len(old)) + old + delta
seed("fuzz_bdelta", "equal", pair(old, bytes([11, 9, 1, 44])))
seed("fuzz_bdelta", "literal", pair(old, bytes([10]) + b"new bytes"))
seed("fuzz_bdelta", "mixed", pair(old, bytes([11, 5, 10, 6, 5, 7, 3]) + b"abc" + bytes([1])))
seed("fuzz_bdelta", "past-end", pair(old[:10], bytes([11, 5, 20])))
seed("fuzz_bdelta", "long-length", pair(old, bytes([11, 21, 0, 0, 0, 0, 1])))
def datagram(seq, ack, bits, kind, gid, gsize, payload=b"", pid=b"qv01"):
    return pid + struct.pack("<IIIBBQIHH", seq, ack, bits, kind, 0, 1700000000, 6, gid, gsize) + payload
def framed(*ds):
    return b"".join(struct.pack("<H", len(d)) + d for d in ds)
record = struct.pack("<i", 506) + bytes(range(200)) * 10
first, second = record[:1366], record[1366:]
seed("fuzz_datagrams", "fragments", framed(datagram(4, 0, 0, 104, 1, 2, struct.pack("<i", 506) + second),
                                          datagram(4, 0, 0, 104, 0, 2, first)))
audio = struct.pack("<ii", 400, 3) + bytes(1354)
seed("fuzz_datagrams", "audio", framed(datagram(9, 1, 1, 104, 0, 2, audio[:1366]),
                                      datagram(9, 1, 1, 104, 1, 2, struct.pack("<ii", 400, 3) + audio[1366:])))
seed("fuzz_datagrams", "kinds", framed(datagram(0, 0, 0, 100, 0, 1), datagram(1, 0, 0, 102, 0, 0, struct.pack("<i", 3) + b"abc"),
                                      datagram(2, 1, 5, 103, 0, 1, struct.pack("<iiiI", 1, 7, 0, 0)),
                                      datagram(3, 2, 0, 104, 0, 1, struct.pack("<iif", 206, 1, 0.5)),
                                      datagram(5, 0, 0, 104, 2, 2), datagram(6, 0, 0, 104, 0, 1, pid=b"qv02"), b"qv01short"))
def message(body):
    return struct.pack("<Q", len(body) + 8) + body
seed("fuzz_tcpstream", "messages", b"\x21" + message(b"first") + bytes(8) + message(b"") + message(bytes(range(256)) * 3))
seed("fuzz_tcpstream", "bad-length", b"\x05" + message(b"ok") + struct.pack("<Q", 5) + b"rest")
seed("fuzz_tcpstream", "over-cap", b"\x40" + struct.pack("<Q", 5000) + bytes(100))
PY

# A room server's input: datagrams of every kind from several senders, fragments, TCP
# chunks of split and bad messages, ticks and a clock that runs on.
mkdir -p "$out/fuzz_serverpackets"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def datagram(seq, ack, bits, kind, gid=0, gsize=1, payload=b""):
    return b"qv01" + struct.pack("<IIIBBQIHH", seq, ack, bits, kind, 0, 1700000000, 0, gid, gsize) + payload
def packet(kind, body):
    return struct.pack("<BH", kind, len(body)) + body
head = struct.pack("<ii", 204, 1) + struct.pack("<16f", *([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1]))
other = struct.pack("<ii", 204, 2) + bytes(64)
text = struct.pack("<ii", 500, 4) + b"lung"
record = struct.pack("<i", 500) + struct.pack("<i", 2000) + b"n" * 2000
frags = [record[4:1300], record[1300:]]
seed = b"".join([
    packet(0, datagram(0, 0, 0, 101)),
    packet(0x40, datagram(1, 0, 0, 100)),
    packet(2, datagram(1, 0, 0, 104, payload=head + other + text)),
    packet(0x40, datagram(2, 0, 0xFF, 104, payload=struct.pack("<ii", 208, 7))),
    packet(2, datagram(3, 5, 0x3, 104, 1, 2, struct.pack("<i", 500) + frags[1])),
    packet(2, datagram(3, 5, 0x3, 104, 0, 2, struct.pack("<i", 500) + frags[0])),
    packet(3, struct.pack("<Q", 8 + len(text)) + text[:5]),
    packet(3, text[5:] + struct.pack("<Q", 0)),
    packet(5, struct.pack("<Q", 3) + b"bad"),
    packet(0xC0, datagram(4, 1, 0, 100)),
    packet(0xC4, datagram(5, 2, 0, 103, payload=bytes(12))),
])
open(f"{out}/fuzz_serverpackets/room", "wb").write(seed)
PY

# Fragment groups from many senders: six fill their share with groups one short of whole,
# then a tick with the clock moved on lets them all go and two more come.
mkdir -p "$out/fuzz_serverfragments"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def step(sender, field, seq, gsize, first, count, fill):
    return struct.pack("<BBBHHHB", sender, field, seq, gsize, first, count, fill)
steps = []
for sender in range(6):
    steps.append(step(sender, 0, 1, 6400, 0, 6399, 255))
    steps.append(step(sender, 1, 2, 6400, 1, 6399, 255))
steps.append(step(0x80 | 7, 2, 3, 3, 0, 3, 40))
steps.append(step(8, 3, 4, 2, 1, 1, 10))
open(f"{out}/fuzz_serverfragments/many-senders", "wb").write(b"".join(steps))
PY

# Strokes at a room server, in the form of fuzz_roomstrokes.cpp (sender, kind, datagram
# count, fill): floods from one and from many senders, over UDP and TCP, with ticks between.
mkdir -p "$out/fuzz_roomstrokes"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
seeds = {
    "one-flooder": [(1, 1 | 14 << 2, 8191, 7), (2, 0, 0, 1), (0x80 | 1, 2 | 14 << 2, 2000, 9)],
    "many-senders": [(s, (s % 3) | 14 << 2, 300, s) for s in range(40)] + [(0x80, 1, 0, 0)],
    "tcp-and-cut": [(0x40 | 3, 1, 500, 2), (0x40 | 3, 3 | 5 << 2, 50, 3), (4, 3 | 7 << 2, 100, 4)],
}
for name, s in seeds.items():
    open(f"{out}/fuzz_roomstrokes/{name}", "wb").write(b"".join(struct.pack("<BBHBB", a, b, c, d, d) for a, b, c, d in s))
PY

# HOC files: the program's own layout with a connection part-way along its parent, and a
# NEURON cell of named sections, a loop of connections, blocks and access.
mkdir -p "$out/fuzz_hocfiles"
cat >"$out/fuzz_hocfiles/own.hoc" <<'HOC'
objref Dendrite
Dendrite = new SectionList()
create sections[2]
access sections[0]
Dendrite.append()
sections[0] {
	pt3dadd(0, 0, 0, 2) // SWC ID = 1
	pt3dadd(10, 0, 0, 2) // SWC ID = 2
}
access sections[1]
Dendrite.append()
connect sections[1](0), sections[0](0.5)
sections[1] {
	pt3dadd(5, 5, 0, 1) // SWC ID = 3
}
HOC
cat >"$out/fuzz_hocfiles/neuron.hoc" <<'HOC'
create soma, dend[3], axon
proc topol() { local i
  connect dend(0), soma(1)
  for i = 1, 2 connect dend[i](0), dend(1)
  soma connect axon(0), 0
}
soma {pt3dclear() pt3dadd(0, 0, 0, 10) pt3dadd(10, 0, 0, 10)}
dend[0] {pt3dclear()
  pt3dadd(10, 0, 0, 2)
  pt3dadd(20, 5, -1e-1, 1)
}
for i = 1, 2 dend[i] { pt3dadd(20, 5, 0, 1) pt3dadd(30, 2, 0, 1) }
access axon
pt3dadd(0, 0, 0, 1) /* a comment */ pt3dadd(-9, 0, 0, 1)
topol()
HOC

# Skeletons: SWC texts (hex ids, split records, comments, a loop), skeleton records in the
# form of fuzz_skeletonrecords.cpp (kind, key, value), and MouseLight neuron files.
mkdir -p "$out/fuzz_swcparser" "$out/fuzz_skeletonrecords" "$out/fuzz_mouselightskeleton"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
swc = {
    "tree": "# a tree\n1 1 0 0 0 2 -1\n2 3 1.5 2 -3 1 1\n3 3 2 2 2 1 2\n4 2 0 1 0 0.5 1\n",
    "forms": "0x10\t1 0 0 0 1 -1\r\n010 1 1e3 -.5 +2 1 0x10\r7 2\n 0 0 0 1 -2 8 1 0 0 0 1 7",
    "loop": "1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n3 1 0 0 0 1 2\n2 1 0 0 0 1 3\n",
    "bad": "1 1 0 0 0 1 -1\n2 x\n",
    "bom": "\ufeff# a header\r\n1 1 0 0 0 2 -1\r\n# between\r\n2 3 1 0 0 1 1\r\n",
}
for name, text in swc.items():
    open(f"{out}/fuzz_swcparser/{name}", "w").write(text)
def vertex(i, x, y, z, r, visited=0, t=3):
    return struct.pack("<q3dfBi", i, x, y, z, r, visited, t)
def record(kind, key, value):
    return bytes([kind, len(key)]) + key.encode() + bytes([len(value)]) + value
edge = lambda p, c: struct.pack("<qq", p, c)
chain = b"".join(record(0, str(i), vertex(i, i, 0, 0, 1)) for i in range(1, 6))
chain += b"".join(record(2, f"{i}-{i + 1}", edge(i, i + 1)) for i in range(1, 5))
branch = chain + record(2, "3-9", edge(3, 9)) + record(0, "9", vertex(9, 1, 1, 1, 2))
legacy = b"".join(record(1, str(i), vertex(i, 2 * i, 2, 4, 3)) for i in (2, 10, 1)) + record(4, "", struct.pack("<3f", 2, 2, 4))
damaged = record(0, "abc", vertex(4, 0, 0, 0, 1)) + record(0, "5", b"\x01" * 20) + record(2, "1-77", edge(1, 77))
damaged += record(3, "1-4", struct.pack("<qi", 1, 4)) + record(0, "1", vertex(1, 0, 0, 0, 1))
ring = b"".join(record(0, str(i), vertex(i, i, 0, 0, 1)) for i in range(4))
ring += b"".join(record(2, f"{i}-{(i + 1) % 4}", edge(i, (i + 1) % 4)) for i in range(4))
for name, data in {"chain": chain, "branch": branch, "legacy": legacy, "damaged": damaged, "ring": ring}.items():
    open(f"{out}/fuzz_skeletonrecords/{name}", "wb").write(data)
sample = lambda n, p, x: '{"sampleNumber": %d, "structureIdentifier": 2, "x": %d, "y": 4001, "z": 6802, "parentNumber": %d}' % (n, x, p)
neuron = ('{"soma": {"x": 5900, "y": 4000, "z": 6800}, "dendrite": [%s, %s], /* c */ "axon": [%s, %s, %s]}'
          % (sample(1, -1, 5900), sample(2, 1, 5901), sample(1, -1, 5910), sample(2, 1, 5911), sample(3, 2, 5912)))
light = {
    "two": '{"neurons": [%s, %s]}' % (neuron, neuron),
    "object": '{"neurons": {"b": %s, "a": {"axon": []}}}' % neuron,
    "none": '{"comment": "no neurons"}',
    "badfield": '{"neurons": [{"axon": [{"sampleNumber": "1"}]}]}',
}
for name, text in light.items():
    open(f"{out}/fuzz_mouselightskeleton/{name}", "w").write(text)
PY

# Multivariate tables: the first byte picks the use (see fuzz_mvdrecords.cpp): a data-set
# record, a stored and shared mapping with a plot matrix, a record with a shared mapping, and
# CSV files.
mkdir -p "$out/fuzz_mvdrecords"
python3 - "$out/fuzz_mvdrecords" <<'PY'
import struct, sys
d = sys.argv[1]
def s(text):
    b = text.encode()
    return struct.pack("<i", len(b)) + b
def column(name, kind, values, hi, lo, categories=()):
    out = s(name) + struct.pack("<i", len(values))
    for v in values:
        out += struct.pack("<f", v) if kind == 0 else struct.pack("<i", v) if kind == 1 else s(v)
    out += struct.pack("<ff", hi, lo) + struct.pack("<i", len(categories))
    for text, count in categories:
        out += s(text) + struct.pack("<i", count)
    return out
record = struct.pack("<i", 3) + s("f") + struct.pack("<4i", 3, 0, 1, 2)
record += column("x", 0, [0.0, 2.5, 5.0], 5.0, 0.0)
record += column("n", 1, [3, -2147483648, 9], 9.0, 3.0)
record += column("t", 2, ["a", "b", "a"], 1.0, 0.0, [("a", 1), ("b", 0)])
identity = struct.pack("<16f", *[1.0 if i % 5 == 0 else 0.0 for i in range(16)])
seeds = {
    "record": b"\0" + record,
    "record-short": b"\0" + record[:-5],
    "mapping": b"\1" + struct.pack("<4i", 5, 1, -7, 2) + struct.pack("<4i", 2, 0, 1, -1) + identity,
    "record-shared-mapping": b"\2" + record,
    "csv": b"\3" + b"a,b,c,d\n1,2,x,4\n.5,-3,y,4\n1,2,3,4,5\n\n",
    "csv-narrow": b"\3" + b"1,2\n",
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# Decorations, labels and mesh review: the first byte picks the use (see
# fuzz_decorationrecords.cpp): arrow and box records with counters, older records, sections 9
# and 10, a label text with instance records, and the "meshReview" JSON text.
mkdir -p "$out/fuzz_decorationrecords"
python3 - "$out/fuzz_decorationrecords" <<'PY'
import struct, sys
d = sys.argv[1]
def arrow(i):
    return struct.pack("<8f2f8i3fi", 0, 0, 0, 1, 3, 4, 0, 1, 0, 1, 255, 0, 0, 255, 255, 255, 255, 255, 5, 0.001, 0.01, i)
def box(i):
    return struct.pack("<8f8ifi", 1, 1, 0, 1, 5, 4, 2, 1, 0, 0, 255, 255, 255, 255, 255, 255, 0.02, i)
label = b"Cell"
seeds = {
    "records": b"\x00" + arrow(0) + arrow(10) + box(2)[:40],
    "older": b"\x01" + arrow(5),
    "sections": b"\x02" + struct.pack("<i", 2) + arrow(0) + arrow(1),
    "sections-lying": b"\x02" + struct.pack("<i", 100000) + arrow(0),
    "labels": b"\x03" + label + b"\0" + struct.pack("<3fi", 1, 2, 3, 4) + label + struct.pack("<f", 0.0005),
    "review": b"\x04" + b'{"meshReview":[{"grade":"Good","label":"a","pointMarkers":[{"color":3,"direction_x":0,'
              b'"direction_y":0,"direction_z":1,"x":1,"y":2,"z":3}],"reviewTime":2.5},{"label":"missing"},5]}\n',
    "review-kinds": b"\x04" + b'{"meshReview":[{"grade":1,"label":"a","pointMarkers":{"x":"1"},"reviewTime":"x"}]}',
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# Mesh records: the first byte picks geometry (0 modulo 3), material (1) or an LZ4 block
# decoded in parts (2). A triangle of four floats per vertex and 16-bit indices, as
# literal-only LZ4 blocks; one with 32-bit indices and colours; a raw and an LZ4 material
# image of 2 x 2 x 1 RGBA8; float and index arrays packed in pieces and joined, whole and
# damaged, and a raw block.
mkdir -p "$out/fuzz_meshrecords"
python3 - "$out/fuzz_meshrecords" <<'PY'
import struct, sys
def literals(data):
    n = len(data)
    if n < 15:
        return bytes([n << 4]) + data
    extra, rest = b"", n - 15
    while rest >= 255:
        extra += b"\xff"; rest -= 255
    return bytes([0xF0]) + extra + bytes([rest]) + data
def blob(data):
    return struct.pack("<i", len(data)) + data
def geometry(floats, vertices, width, indices):
    v = b"".join(struct.pack("<" + "f" * floats, *vertex) for vertex in vertices)
    i = struct.pack("<" + ("H" if width == 2 else "I") * len(indices), *indices)
    box = [min(c[k] for c in vertices) for k in range(3)] + [max(c[k] for c in vertices) for k in range(3)]
    return (b"\x00" + blob(literals(v)) + struct.pack("<ii", len(v), floats) + blob(literals(i)) +
            struct.pack("<ii", len(i), width) + struct.pack("<6f", *box))
tri = [(0, 0, 0, 0), (1, 0, 0, 0), (0, 1, 0, 0)]
open(f"{sys.argv[1]}/triangle", "wb").write(geometry(4, tri, 2, [0, 1, 2]))
open(f"{sys.argv[1]}/coloured-wide", "wb").write(geometry(5, [v + (0,) for v in tri], 4, [0, 1, 2, 2, 1, 0]))
open(f"{sys.argv[1]}/textured-partial", "wb").write(geometry(7, [v + (0, 0.5, 1) for v in tri], 2, [0, 1, 2, 1]))
pixels = bytes(range(16))
raw = struct.pack("<ii", -1, 16) + pixels
packed = literals(pixels)
lz4 = struct.pack("<ii", len(packed), 16) + packed
for name, body in (("material-raw", raw), ("material-lz4", lz4)):
    open(f"{sys.argv[1]}/{name}", "wb").write(b"\x01" + struct.pack("<4i", 9, 2, 2, 1) + blob(body) + struct.pack("<i", 0))
floats = b"".join(struct.pack("<f", (k % 50) * 0.25) for k in range(600))
indices = b"".join(struct.pack("<I", k // 3 + k % 3) for k in range(500))
open(f"{sys.argv[1]}/split-floats", "wb").write(b"\x02" + bytes([1, 0, 0, 2]) + floats)
open(f"{sys.argv[1]}/split-indices-damaged", "wb").write(b"\x02" + bytes([0, 0, 2, 3]) + bytes([7, 1, 0x40, 30, 0, 0xFF]) + indices)
open(f"{sys.argv[1]}/split-raw", "wb").write(b"\x02" + bytes([0, 1, 0, 2]) + struct.pack("<I", len(floats))[:3] + literals(floats))
PY

# The multiplayer client's received packets (fuzz_clientpackets.cpp): kind byte, 16-bit
# length, bytes. Whole and delta world states, a state in three fragments out of order,
# relayed records, a discovery reply and TCP messages.
mkdir -p "$out/fuzz_clientpackets"
python3 - "$out/fuzz_clientpackets" <<'PY'
import struct, sys
def datagram(seq, kind, gid=0, gsize=1, payload=b""):
    return b"qv01" + struct.pack("<IIIBBQIHH", seq, 0, 0, kind, 0, 0, 2, gid, gsize) + payload
def packet(kind, data):
    return bytes([kind]) + struct.pack("<H", len(data)) + data
blob = struct.pack("<QQ", 0, 0)
glob = bytes((i * 13) % 256 for i in range(8044))
def state(number, base, g, s):
    return struct.pack("<iiiI", 1, number, base, len(g)) + g + struct.pack("<I", len(s)) + s
full = datagram(1, 103, payload=state(3, 0, glob, blob))
delta = datagram(2, 103, payload=state(4, 3, bytes([10]) + glob[::-1], bytes([10]) + blob))
open(f"{sys.argv[1]}/states", "wb").write(packet(4, full) + packet(4, delta) + packet(0, datagram(3, 103, payload=state(5, 9, b"x", b"y"))))
body = state(6, 0, glob, blob)[8:]
third = (len(body) + 2) // 3
parts = [datagram(10 + i, 103, i, 3, struct.pack("<ii", 1, 6) + body[i * third:(i + 1) * third]) for i in range(3)]
open(f"{sys.argv[1]}/fragments", "wb").write(packet(0, parts[2]) + packet(4, parts[0]) + packet(0, parts[1]))
records = struct.pack("<iiii", 206, 4, 212, 3)
text = struct.pack("<i", 1500) + b"j" * 1500
relayed = packet(0, datagram(20, 104, payload=records)) + packet(2, datagram(21, 104, payload=records))
relayed += packet(0, datagram(22, 104, 1, 2, struct.pack("<i", 502) + text[1000:]))
relayed += packet(4, datagram(22, 104, 0, 2, struct.pack("<i", 502) + text[:1000]))
relayed += packet(0, datagram(23, 102, 0, 0, b"".join(struct.pack("<i", len(t)) + t for t in (b"Lab", b"", b"h"))))
open(f"{sys.argv[1]}/records", "wb").write(relayed)
def message(body):
    return struct.pack("<Q", len(body) + 8) + body
stream = message(struct.pack("<ii", 208, 31)) + bytes(8) + message(struct.pack("<ii", 206, 5))
open(f"{sys.argv[1]}/tcp", "wb").write(packet(1, stream[:5]) + packet(1, stream[5:]) + packet(1, struct.pack("<Q", 3) + b"abc"))
PY
# Proofreading files of the branched skeleton in fuzz_proofreading.cpp (vertex ids 0 to 5).
mkdir -p "$out/fuzz_proofreading"
printf '{\n\t"visitedNodes" : null\n}' > "$out/fuzz_proofreading/none"
printf '{ "visitedNodes" : [ { "id" : 0 }, { "id" : 2 }, { "id" : 3 } ] }' > "$out/fuzz_proofreading/branch"
printf '// a comment\n{ "visitedNodes" : [ { "id" : 5 }, { "id" : 5 }, { "id" : 99 }, { "id" : -1 } ] }' > "$out/fuzz_proofreading/repeats"
printf '{ "visitedNodes" : [ { "id" : 2.5 } ] }' > "$out/fuzz_proofreading/fraction"
# Onion series and point traces: the first byte picks the use (see fuzz_trackrecords.cpp):
# world-state section 25 (two series, an absurd count, a NaN position), series and trace
# records (present and older keys), an onion CSV and trace CSV and JSON files.
mkdir -p "$out/fuzz_trackrecords"
python3 - "$out/fuzz_trackrecords" <<'PY'
import struct, sys
d = sys.argv[1]
def series(colour, points):
    return struct.pack("<4i", *colour, len(points)) + b"".join(struct.pack("<i3f", f, *p) for f, p in points)
def trace(name, points):
    n = name.encode()
    return struct.pack("<i", len(n)) + n + struct.pack("<i", len(points)) + b"".join(struct.pack("<I3f", f, *p) for f, p in points)
two = struct.pack("<i", 2) + struct.pack("<i", 1) + series((240, 0, 15), [(2, (1, 2, 3)), (5, (4, 5, 6))]) + \
      struct.pack("<i", 4) + series((0, 0, 255), [(0, (0, 0, 0))])
seeds = {
    "section": b"\x00" + two,
    "section-absurd-count": b"\x00" + struct.pack("<i", 0x7FFFFFFF) + two[4:],
    "section-nan": b"\x00" + struct.pack("<i", 1) + struct.pack("<i", 1) + series((1, 2, 3), [(0, (float("nan"), 0, 0))]),
    "series-records": b"\x01" + series((240, 0, 15), [(1, (1, 1, 1))]) * 4,
    "trace-records": b"\x02" + trace("Red", [(1, (1, 1, 1)), (4, (2, 2, 2))]) + trace("Eraser", [(0, (0, 0, 0))]),
    "onion-csv": b"\x03SERIES,COLOR,FRAME,X,Y,Z\r\n3,Red,1,0,0,0\r\n3,Blue,2,1,1,1\n7,Unknown,-4,1.5,2,3\n",
    "trace-csv": b"\x04series,frame,x,y,z\nGreen,7,1,2,3\nGreen,7,4,5,6\nEraser,1,0,0,0\n",
    "trace-json": b'\x04{"traceList": {"Red": [{"frame": 3, "x": 1, "y": 2, "z": 3}], "Mauve": [{"frame": 1}]}}',
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# The voice WAV source: a short mono file, a stereo one with a list chunk ahead of the format,
# and one whose data size runs past its end.
mkdir -p "$out/fuzz_voicewav"
python3 - "$out/fuzz_voicewav" <<'PY'
import struct, sys
d = sys.argv[1]
def wav(channels, samples, extra=b"", data_delta=0):
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, 16000, 32000 * channels, 2 * channels, 16)
    pcm = struct.pack("<%dh" % len(samples), *samples)
    data = b"data" + struct.pack("<I", len(pcm) + data_delta) + pcm
    body = b"WAVE" + extra + fmt + data
    return b"RIFF" + struct.pack("<I", len(body)) + body
seeds = {
    "mono": wav(1, [0, 100, -100, 32767, -32768]),
    "stereo-list": wav(2, [1, 2, 3, 4], extra=b"LIST" + struct.pack("<I", 3) + b"abc\x00"),
    "streamed": wav(1, [5, 6, 7], data_delta=4096),
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# Recording streams replayed by the narration player: the first byte picks speed, redubbing
# and trimming; then frames of time, length and update records.
mkdir -p "$out/fuzz_narrationreplay"
python3 - "$out/fuzz_narrationreplay" <<'PY'
import struct, sys
d = sys.argv[1]
def frame(t, payload):
    return struct.pack("<di", t, len(payload)) + payload
def timepoint(v):
    return struct.pack("<II", 244, v)
def voice(t, seed):
    return struct.pack("<Iidi", 400, 0, t, 2708) + bytes((seed + i) % 256 for i in range(2708))
viewer = struct.pack("<I3f", 233, 1.0, 1.5, 2.0)
stream = (frame(0.0, timepoint(1) + viewer) + frame(0.5, voice(0.5, 3)) + frame(1.0, timepoint(2) + voice(1.0, 9))
          + frame(4.0, struct.pack("<IB", 263, 1)) + frame(6.0, timepoint(3)))
seeds = {
    "plain": b"\x00" + stream,
    "fast": b"\x01" + stream,
    "redub": b"\x02" + stream,
    "trim": b"\x04" + stream,
    "negative-length": b"\x00" + frame(0.0, timepoint(1)) + struct.pack("<di", 0.5, -8),
    "length-past-end": b"\x00" + struct.pack("<di", 0.0, 1 << 30) + b"abc",
    "unknown-record": b"\x02" + frame(0.0, struct.pack("<II", 9999, 1) + timepoint(4)) + frame(0.2, timepoint(5)),
    "nan-time": b"\x00" + frame(float("nan"), timepoint(1)),
    "empty": b"\x00",
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY
# Mesh files: the generated grid in each format, and a cut copy of each.
mkdir -p "$out/fuzz_glbfiles" "$out/fuzz_ngmesh" "$out/fuzz_fbxfiles"
python3 "$root/tests/apps/meshfiles.py" "$work/meshfiles" 3
for pair in glb:fuzz_glbfiles ng:fuzz_ngmesh fbx:fuzz_fbxfiles; do
    ext="${pair%%:*}"; target="${pair#*:}"
    cp "$work/meshfiles/grid.$ext" "$out/$target/grid.$ext"
    head -c 200 "$work/meshfiles/grid.$ext" > "$out/$target/cut.$ext"
done
mkdir -p "$out/fuzz_roirecords"
python3 - "$out/fuzz_roirecords" <<'PY'
import struct, sys
def shared(lo, hi, locked=0, bit=0, show=0):
    return struct.pack("<6fBBi", *lo, *hi, locked, bit, show)
def stroke(centre, radius, op):
    return struct.pack("<4fI16f", *centre, radius, op, *[1 if i % 5 == 0 else 0 for i in range(16)])
def section(strokes):
    body = struct.pack("<i", len(strokes)) + b"".join(strokes)
    return struct.pack("<I", len(body)) + body
def meta(i, lo, hi):
    record = struct.pack("<i6f", i, *lo, *hi)
    return bytes([len(record)]) + record
d = sys.argv[1]
voxel = struct.pack("<3f", 0.5, 0.5, 2.0)
open(d + "/box-and-strokes", "wb").write(
    shared((1, 2, 3), (9, 8, 7), 1, 1, 2) + section([stroke((0.5, 0.5, 0.5), 0.1, 3), stroke((0.2, 0.3, 0.4), 0.05, 0x201)])
    + voxel + meta(3, (0, 0, 0), (10, 10, 2)) + meta(-2, (-5, -5, -5), (5, 5, 5)) + meta(7, (1, 1, 1), (2, 2, 2)))
open(d + "/inverted-box", "wb").write(shared((9, 8, 7), (-1, -2, -3)) + section([]) + voxel + meta(1, (4, 4, 4), (1, 1, 1)))
open(d + "/empty", "wb").write(shared((0, 0, 0), (0, 0, 0)) + struct.pack("<I", 0))
PY
# User geometry texts and avatar heads.
mkdir -p "$out/fuzz_usergeometry" "$out/fuzz_avatarfiles"
printf '%s' '0.000,0.000,0.000,0.002,255,0,0,255;1.000,0.500,0.000,0.002,255,0,0,255;l:0.000,0.000,0.000,0.010,255,255,255,255;p:' \
    > "$out/fuzz_usergeometry/line-and-point"
printf '%s' '1,2,3;l:x,0,0,1,1,1,1,1;0,0,0,1,1,1,1,1;c:0,0,0,1,1,1,1,1;q:1,1,1,1,1,1,1,1;s:' > "$out/fuzz_usergeometry/damaged"
python3 - "$out/fuzz_avatarfiles" <<'PY'
import json, struct, sys
d = sys.argv[1]
# A quad with two morph targets, the second sparse, and a node tree of two levels.
pos = struct.pack("<12f", 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)
idx = struct.pack("<6H", 0, 1, 2, 0, 2, 3)
zero = bytes(48)
sidx = struct.pack("<2B", 1, 3) + bytes(2)
sval = struct.pack("<6f", 0, -0.5, 0, 0, 0.5, 0)
views, binary = [], b""
for chunk, target in ((pos, 34962), (idx, 34963), (zero, 34962), (zero, 34962), (sidx, 0), (sval, 0)):
    view = {"buffer": 0, "byteOffset": len(binary), "byteLength": len(chunk)}
    if target:
        view["target"] = target
    views.append(view)
    binary += chunk
doc = {
    "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"children": [1], "translation": [0, 1, 0]}, {"mesh": 0, "rotation": [0, 0, 0, 1]}],
    "meshes": [{"name": "Head", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0,
                                                 "targets": [{"POSITION": 2}, {"POSITION": 3}]}]}],
    "materials": [{"alphaMode": "BLEND"}],
    "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
        {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"},
        {"bufferView": 2, "componentType": 5126, "count": 4, "type": "VEC3"},
        {"bufferView": 3, "componentType": 5126, "count": 4, "type": "VEC3",
         "sparse": {"count": 2, "indices": {"bufferView": 4, "componentType": 5121}, "values": {"bufferView": 5}}}],
    "bufferViews": views, "buffers": [{"byteLength": len(binary)}]}
text = json.dumps(doc).encode()
text += b" " * (-len(text) % 4)
binary += bytes(-len(binary) % 4)
glb = b"glTF" + struct.pack("<II", 2, 12 + 8 + len(text) + 8 + len(binary))
glb += struct.pack("<I", len(text)) + b"JSON" + text + struct.pack("<I", len(binary)) + b"BIN\0" + binary
open(d + "/quad.glb", "wb").write(glb)
open(d + "/cut.glb", "wb").write(glb[:90])
PY

mkdir -p "$out/fuzz_cardrecords"
python3 - "$out/fuzz_cardrecords" <<'PY'
import struct, sys
d = sys.argv[1]
def text(s):
    b = s.encode()
    return struct.pack("<i", len(b)) + b
floats = struct.pack("<17f", 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 0, 0, 0, 1, 1, 1, 1)
head = floats + b"".join(text(s) for s in ["title", "desc", "Brain", '{"ActiveRenderer":"Surface"}', "a.png", "iVBOR", "iVBO"])
open(d + "/short", "wb").write(b"\0" + head + struct.pack("<i", 3) + b"\0")
tail = b"\1" + struct.pack("<10f", 1, 2, 3, 0, 0, 0, 1, 1, 1, 1) + text("{}") + text("Heart")
open(d + "/posed-second", "wb").write(b"\0" + head + struct.pack("<i", 3) + b"\1" + tail)
open(d + "/tail-zero", "wb").write(b"\0" + head + struct.pack("<i", 3) + b"\1\0" + b"junk")
open(d + "/huge-length", "wb").write(b"\0" + floats + struct.pack("<i", 0x7ffffff0) + b"abc")
open(d + "/json", "wb").write(b"\1" + b'{"title":"t","pose":{"position":{"X":1}},"sceneSpec":"{\\"rotation\\":{}}","scenePose":{"scale":{"X":2}},"satelliteData":{"a":1},"frame":4}')
open(d + "/json-wrong-types", "wb").write(b"\1" + b'{"title":1,"pose":5,"satelliteData":[1],"frame":1e40,"scenePose":"x"}')
PY

# Launch requests: the execute text, a 0x01 byte, then the room service's answer.
mkdir -p "$out/fuzz_launchlinks"
python3 - "$out/fuzz_launchlinks" <<'PY'
import sys
d = sys.argv[1]
seeds = [
    b'qvistor::abc123\x01{"instance_id":"Room","public_ip":"127.0.0.1","proc_hash":"ours"}',
    b'x::lab\x01{"instance_id":"DNE"}',
    b'x::old\x01{"instance_id":"Old","proc_hash":"theirs"}',
    b'q::vaultra::https://share.example/p?id=7&x=a:b',
    b'q::vaultra::' + b'y' * 300,
    b'a:b',
    b'x::\x01[]',
    b'x::code\x00tail::more\x01not json',
]
for i, seed in enumerate(seeds):
    open("%s/seed%d" % (d, i), "wb").write(seed)
PY

# The splash screen's picture: the shipped one, RGB, 16-bit, palette and cut-short files.
mkdir -p "$out/fuzz_splashpng"
cp "$root/resources/SplashScreen.png" "$out/fuzz_splashpng/seed-shipped"
python3 - "$out/fuzz_splashpng" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
def png(width, height, depth, colour, raw, extra=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)) +
            extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
rgb = png(3, 2, 8, 2, b"".join(b"\x00" + bytes(range(r * 9, r * 9 + 9)) for r in range(2)))
open(d + "/rgb", "wb").write(rgb)
open(d + "/rgba", "wb").write(png(2, 2, 8, 6, b"".join(b"\x01" + bytes([200, 100, 50, 128] * 2) for _ in range(2))))
open(d + "/deep", "wb").write(png(1, 1, 16, 6, b"\x00" + bytes(8)))
plte = struct.pack(">I", 6) + b"PLTE" + bytes(6) + struct.pack(">I", zlib.crc32(b"PLTE" + bytes(6)) & 0xFFFFFFFF)
open(d + "/palette", "wb").write(png(2, 1, 8, 3, b"\x00\x00\x01", plte))
open(d + "/cut", "wb").write(rgb[:len(rgb) - 20])
PY

# The slides' outside input: the first byte picks the supplemental index (0), a slide show's
# "indices.json" (1) or a session picture, name NUL bytes (2; see fuzz_supplementalslides.cpp).
mkdir -p "$out/fuzz_supplementalslides"
python3 - "$out/fuzz_supplementalslides" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
open(d + "/index.json", "wb").write(b'\0[{"index": 1, "path": "supplemental/Talks/a.png"}, {"index": 0, "path": "supplemental/Talks"}]')
open(d + "/indices.json", "wb").write(b'\1[{"index": 0, "path": "a.png"}, {"index": 1, "path": "../escape.png"}, {"index": 2, "path": "Sub"}]')
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
def png(width, height):
    rows = b"".join(b"\0" + bytes([(x * 7 + y) & 255 for x in range(width * 3)]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(d + "/wide.bin", "wb").write(b"\2slide.png\0" + png(12, 4))
open(d + "/tall.bin", "wb").write(b"\2slide.png\0" + png(3, 9))
PY

# Presentation files: empty, version 1 and 2 with narrations, thumbnails and files, cut short,
# and counts and sizes far beyond the bytes present.
mkdir -p "$out/fuzz_presentationfiles"
python3 - "$out/fuzz_presentationfiles" <<'PY'
import struct, sys
d = sys.argv[1]
def text(s):
    b = s.encode()
    return struct.pack("<i", len(b)) + b
def blob(b):
    return struct.pack("<Q", len(b)) + b
raster = struct.pack("<4i", 6, 2, 1, 1) + bytes([255, 0, 0, 0, 255, 0, 0, 0])
def record(version, narrations, files=b"", projects=b""):
    out = struct.pack("<HI", version, 7) + text("Talk") + text("Me") + text("2024-03-05T14:07:09Z") + text("d")
    out += struct.pack("<i", 1) + text("tag") + blob(raster)
    out += projects or struct.pack("<i", 1) + text("Brain") + text("abc") + text("")
    out += files or struct.pack("<i", 1) + text("a.png") + struct.pack("<i", 0) + blob(b"png")
    out += struct.pack("<i", len(narrations))
    for name, seconds in narrations:
        frame = struct.pack("<di", 0.5, 0)
        out += text(name) + struct.pack("<i", seconds) + blob(frame)
        if version >= 2:
            out += blob(raster)
    return out
empty = struct.pack("<HI", 2, 0) + text("") * 4 + struct.pack("<i", 0) + blob(b"") + struct.pack("<iii", 0, 0, 0)
open(d + "/empty", "wb").write(empty)
v2 = record(2, [("One", 10), ("Two", 20)])
open(d + "/v2", "wb").write(v2)
open(d + "/v1", "wb").write(record(1, [("One", 10), ("Two", 20)]))
open(d + "/v3", "wb").write(record(3, [("One", 1)]))
open(d + "/cut", "wb").write(v2[:len(v2) - 9])
open(d + "/huge-count", "wb").write(empty[:-4] + struct.pack("<i", 0x7fffffff))
open(d + "/huge-blob", "wb").write(struct.pack("<HI", 2, 0) + text("") * 4 + struct.pack("<i", 0) + struct.pack("<Q", 1 << 62))
PY

# Controller scripts: a click on the menus, a grab of the handle, the head moving, comments,
# and a script whose third line is bad.
mkdir -p "$out/fuzz_controllerscripts"
printf '# a click\n0 right pose 0 1.2 -0.3 0 0 -1\n0.2 right press trigger\n0.4 right release trigger\n0.5 right press menu\n0.6 right release menu\n' \
  > "$out/fuzz_controllerscripts/click"
printf '0 left pose -1.22 0.705 -0.735 0 0 -1\n0.1 left press grip\n0.3 left pose -1.22 0.405 -0.635 0 0 -1\n0.5 left release grip\n' \
  > "$out/fuzz_controllerscripts/grab"
printf '0 right pose 0 1.2 -0.3 0 0 -1\n0.2 right press pad\n0.4 right pose 0 1.3 -0.3 0 0 -1\n0.6 right release pad\n' \
  > "$out/fuzz_controllerscripts/pad"
printf '0 head 0 1.6 0\n1 head 0.1 1.5 0.2 # turning\n\n1.5 right pose 0 1 0 0 1 0\n2 left pose 0 1 0 0 -1 0\n' \
  > "$out/fuzz_controllerscripts/head"
printf '0 right pose 0 1 0 0 0 -1\n0.1 right press trigger\n0.05 right release trigger\n' \
  > "$out/fuzz_controllerscripts/bad"
printf '\v\n\f 0 head 0 1 0\n' > "$out/fuzz_controllerscripts/blank"
# The C exports: programs of calls (fuzz/fuzz_exports.cpp reads one opcode byte, then the
# slot, integer and text bytes each call takes).
mkdir -p "$out/fuzz_exports"
python3 - "$out/fuzz_exports" <<'PY'
import sys
d = sys.argv[1]
def small(n):  # an integer operand: selector 4 (plain) and the value
    return bytes([4, n])
edge = {"-1": bytes([0]), "max": bytes([1]), "min": bytes([2]), "max-1": bytes([3])}
def text(s):
    return bytes([len(s)]) + s.encode()
null_text = bytes([255])
new_ints = bytes([0, 0])                  # a new IntList into slot 0
add = lambda n: bytes([6, 0]) + small(n)  # IntList_Add(slot 0, n)
seeds = {
    "fill-and-range": new_ints + add(1) + add(2) + add(3) + bytes([9, 0]) + small(1) + edge["max"] + bytes([1]),
    "self-add-range": new_ints + add(5) + add(6) + bytes([10, 0, 0]) + bytes([11, 0]) + small(1) + bytes([0, 0]) + small(0) + bytes([0]),
    "strings": bytes([1]) + small(4) + bytes([1]) + bytes([13, 1]) + text("Alpha") + bytes([13, 1]) + null_text
               + bytes([14, 1]) + edge["max-1"] + text("beta") + small(0) + text("alpha") + text("Alpha"),
    "map-walk": bytes([3, 2]) + bytes([16, 2]) + text("b") + small(2) + text("B") + small(1) + text("x") + text("b")
                + bytes([17, 2, 1]),
    "stale": new_ints + add(1) + bytes([5, 0]) + add(2) + bytes([12, 0]) + small(0) + small(0) + small(0) + small(1),
    "paths": bytes([2, 3, 15]) + text("/data/a.tif") + bytes([3]) + small(0),
    "pairs-and-callback": bytes([20]) + small(3) + edge["min"] + bytes([4, 19, 4, 4]) + small(9) + bytes([4])
                          + bytes([23]) + text("opened") + edge["-1"],
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# Wildcards and host texts: text NUL pattern NUL message.
mkdir -p "$out/fuzz_wildcards"
printf 'img012.tif\0img*.tif\0100%%%% done %%s %%n' >"$out/fuzz_wildcards/digits"
printf 'a12b345c\0a*b*c\0%%%%%%' >"$out/fuzz_wildcards/stars"
printf 'aaaaaaaaaaaaaaaaaaaa\0*a*a*a*a*a*a*a*a*b\0plain' >"$out/fuzz_wildcards/failing"

# The file and raster exports: the bytes are both the file read and the calls made on it; the
# seeds hold a length-prefixed string, an LZ4 payload with its length, and raster calls.
mkdir -p "$out/fuzz_fileexports"
python3 - "$out/fuzz_fileexports" <<'PY'
import struct, sys
folder = sys.argv[1]
open(f"{folder}/string", "wb").write(bytes([1, 9, 3]) + struct.pack("<i", 5) + b"hello" + bytes([1, 10, 0x10, 0]) * 4)
open(f"{folder}/compressed", "wb").write(bytes([1, 15, 1, 10]) + struct.pack("<H", 16) + struct.pack("<i", 6)
                                        + bytes([0x1f, 0x41, 0x01, 0x00, 0x50, 0x41]) + bytes([1, 13]))
open(f"{folder}/raster", "wb").write(bytes([0, 0, 6, 4, 5, 4, 3, 4, 2, 0, 1, 3, 0, 4, 1, 0, 2, 1, 2, 1, 4, 5, 5, 6,
                                            0, 5, 11, 0, 1, 0, 2, 2, 0, 9, 0, 6, 1, 0, 10, 0, 7, 4, 1, 1]))
PY
# Narration and presentation files and zip archives through the exports: the first byte says
# which (0 narration, 1 presentation, 2 zip, 3 zip read with a key).
mkdir -p "$out/fuzz_archiveexports"
python3 - "$out/fuzz_archiveexports" <<'PY'
import io, struct, sys, zipfile
d = sys.argv[1]
def text(s):
    b = s.encode()
    return struct.pack("<i", len(b)) + b
def texts(items):
    return struct.pack("<i", len(items)) + b"".join(text(s) for s in items)
def blob(b):
    return struct.pack("<Q", len(b)) + b
raster = struct.pack("<4i", 6, 2, 1, 1) + bytes([255, 0, 0, 0, 255, 0, 0, 0])
stream = struct.pack("<di", 0.0, 8) + struct.pack("<II", 244, 1)
narration = struct.pack("<HI", 1, 0) + texts(["Brain"]) + texts(["supplemental/a.png"]) + struct.pack("<i", 3) + blob(stream) + blob(raster)
open(d + "/narration", "wb").write(b"\x00" + narration)
open(d + "/narration-cut", "wb").write(b"\x00" + narration[:-5])
open(d + "/narration-huge-list", "wb").write(b"\x00" + struct.pack("<HIi", 1, 0, 0x7fffffff))
presentation = (struct.pack("<HI", 2, 7) + text("Talk") + text("Me") + text("2024-03-05T14:07:09Z") + text("d")
                + texts(["tag"]) + blob(raster) + struct.pack("<i", 1) + text("Brain") + text("abc") + text("")
                + struct.pack("<i", 1) + text("a.png") + struct.pack("<i", 0) + blob(b"png")
                + struct.pack("<i", 1) + text("One") + struct.pack("<i", 10) + blob(stream) + blob(raster))
open(d + "/presentation", "wb").write(b"\x01" + presentation)
open(d + "/presentation-cut", "wb").write(b"\x01" + presentation[:-3])
def archive(entries, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()
tree = [("a/", b""), ("a/b/", b""), ("a/one.txt", b"one" * 50), ("a/b/two.bin", bytes(range(256)))]
open(d + "/zip-deflated", "wb").write(b"\x02" + archive(tree))
open(d + "/zip-stored", "wb").write(b"\x02" + archive(tree, zipfile.ZIP_STORED))
open(d + "/zip-hostile", "wb").write(b"\x02" + archive([("../x", b"up"), ("/tmp/abs", b"abs"), ("a/", b""), ("a/../../x", b"around"), ("..", b"dots")]))
open(d + "/zip-keyed", "wb").write(b"\x03" + archive(tree))
open(d + "/zip-cut", "wb").write(b"\x02" + archive(tree)[:-30])
PY
# The project metadata exports: each step is a side byte, a text and an operation byte; the
# seeds make experiments "exp" and "exp2", labels at the key limit, and a counts CSV and JSON
# imported, exported and imported again.
mkdir -p "$out/fuzz_projectexports"
python3 - "$out/fuzz_projectexports" <<'PY'
import sys
folder = sys.argv[1]
def text(kind, *rest):
    return bytes([kind, *rest])
exp, exp2, long = text(0), text(1), text(3, 23, 4)
steps = [0] + list(exp) + [0, 1] + list(exp2) + [0, 0] + list(exp) + [3] + list(long) + [1] + list(exp) + [4]
open(f"{folder}/experiments", "wb").write(bytes(steps))
csv = b"color,x,y,z\nRed,1,2,3\nOrange,4,5,6\n"
counts = [0] + list(exp) + [0, 0] + list(exp) + [10, len(csv) // 4 + 1] + list(csv) + [1] + list(exp) + [12]
open(f"{folder}/counts", "wb").write(bytes(counts))
json = b'{"series":[{"points":[[1,2,3]]}]}'
open(f"{folder}/json", "wb").write(bytes([0] + list(exp2) + [0, 0] + list(exp2) + [11, len(json) // 4 + 1] + list(json)))
PY
# Library thumbnails: a small PNG in Base64 (wrapped), its damaged and oversized forms, bad
# Base64 and a picture's raw bytes.
mkdir -p "$out/fuzz_thumbnails"
python3 - "$out/fuzz_thumbnails" <<'PY'
import base64, struct, sys, zlib
d = sys.argv[1]
def png(w, h):
    raw = b"".join(b"\0" + bytes(sum(((x * 40 % 256, y * 40 % 256, 90, 255) for x in range(w)), ())) for y in range(h))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
good = png(6, 4)
open(d + "/png", "wb").write(base64.b64encode(good))
open(d + "/wrapped", "wb").write(base64.encodebytes(png(20, 20)))
bad = bytearray(good); bad[45] ^= 0xFF
open(d + "/damaged", "wb").write(base64.b64encode(bytes(bad)))
huge = bytearray(good); huge[16:24] = struct.pack(">II", 100000, 100000)
open(d + "/oversized", "wb").write(base64.b64encode(bytes(huge)))
open(d + "/notbase64", "wb").write(b"iVBOR%%w0KGgo==AAAA")
open(d + "/raw", "wb").write(good)
PY

# The room exports: the first byte picks datagrams, addresses, state records or service answers.
mkdir -p "$out/fuzz_roomexports"
python3 - "$out/fuzz_roomexports" <<'PY'
import os, struct, sys
out = sys.argv[1]
header = struct.pack("<IIIBBQIHH", 7, 6, 5, 104, 0, 0, 0, 0, 1)
seeds = {
    "datagram": b"\x00qv01" + header + b"payload",
    "wrongprefix": b"\x00qv02" + header,
    "short": b"\x00qv01" + header[:10],
    "oversized": b"\x00qv01" + header + b"x" * 1500,
    "address": b"\x01" + b"10.20.30.40",
    "bigaddress": b"\x01" + b"300.0.0.1.5",
    "records": b"\x02" + struct.pack("<Ii", 225, 9) + struct.pack("<IB", 224, 1) + struct.pack("<Ii", 9999, 1),
    "servers": b'\x03[{"instance_id":"Lab","public_ip":"10.0.0.7","region":"eu","usercount":3,"proc_hash":"a"}]',
    "rooms": b'\x03[{"year":2026,"month":12,"day":16,"hour":20,"minute":5,"accessCode":"abc123"}]',
}
for name, data in seeds.items():
    open(os.path.join(out, name), "wb").write(data)
PY

# The volume and room exports: the first byte picks block offsets, node or leaf tables, render
# lookups, room texts or view masks.
mkdir -p "$out/fuzz_volumeexports"
python3 - "$out/fuzz_volumeexports" <<'PY'
import os, struct, sys
out = sys.argv[1]
ivec3 = struct.pack("<iii", 0, 0, 0)
seeds = {
    "offset": b"\x00" + struct.pack("<iiI", 2, 9, 0),
    "deepoffset": b"\x00" + struct.pack("<iiI", 40, 0x7fffffff, 0),
    "nodes": b"\x01" + struct.pack("<biBbHi", 8, 0, 0, 0, 73, 0) + ivec3,
    "arity1": b"\x01" + struct.pack("<biBbHi", 1, 0, 0, 0, 4000, 0) + ivec3,
    "negativeindex": b"\x01" + struct.pack("<biBbHi", 8, -1, 0, 0, 4000, 0) + ivec3,
    "leaves": b"\x02" + struct.pack("<biBbHi", 8, 0, 0, 0, 73, 256) + ivec3,
    "quadleaves": b"\x02" + struct.pack("<biBbHi", 4, 0, 0, 0, 21, 256) + ivec3,
    "render": b"\x03" + struct.pack("<iiBI", 3, 1, 0x83, 5126) + b"u",
    "badrender": b"\x03" + struct.pack("<iiBI", 99, -5, 2, 35666) + b"v",
    "progress": b"\x04" + struct.pack("<f", 0.25) + b"50%% done %s%n",
    "nan": b"\x04" + struct.pack("<f", float("nan")) + b"title",
    "mask": b"\x05" + struct.pack("<ii", 2, 3),
    # The mask reader opened on the painted project (8^3 blocks, height 1): block 3, the point
    # (1, 9, 1) at level 1, an 8^3 box; then a height and level far beyond any tree.
    "maskreader": b"\x08" + struct.pack("<BbbbBBBiIIi", 0xFF, 8, 8, 8, 1, 1, 1, 1, 0, 3, 1)
                  + struct.pack("<BhBhBh", 9, 8, 9, 72, 9, 8) + struct.pack("<BhBhBh", 9, 64, 9, 64, 9, 64),
    "maskreaderdeep": b"\x08" + struct.pack("<BbbbBBBiIIi", 0xFF, 8, 8, 8, 1, 1, 1, 0x7fffffff, 0, 3, 0x7fffffff)
                      + struct.pack("<BhBhBh", 0, 8, 9, 72, 9, 8),
    "toolchain": b"\x09" + struct.pack("<Bf", 0x1e, 0.5),
    "emptytoolchain": b"\x09" + struct.pack("<Bf", 0x1d, 0.5),
}
for name, data in seeds.items():
    open(os.path.join(out, name), "wb").write(data)
PY

# Audio device names through the configuration menu's captions.
mkdir -p "$out/fuzz_devicecaptions"
printf 'Microphone (USB Audio Device)' > "$out/fuzz_devicecaptions/usb"
printf 'Mic (A) (B)' > "$out/fuzz_devicecaptions/nested"
printf 'Speakers (Realtek Audio' > "$out/fuzz_devicecaptions/unclosed"
printf 'No Output' > "$out/fuzz_devicecaptions/plain"
printf 'Headset (\xc3\xa9\xe2\x82\xac)' > "$out/fuzz_devicecaptions/utf8"
head -c 600 /dev/zero | tr '\0' '(' > "$out/fuzz_devicecaptions/long"
# Tool lists ('T') and controller constants (any other first byte).
mkdir -p "$out/fuzz_toollists"
{ printf 'T'; cat "$root/resources/Toolchain.xml"; } > "$out/fuzz_toollists/seed-toolchain"
{ printf 'C'; cat "$root/resources/ControllerConstants.xml"; } > "$out/fuzz_toollists/seed-constants"
# Tutorials: the shipped one, steps with odd durations and flags, an unclosed file.
mkdir -p "$out/fuzz_tutorial"
cp "$root/resources/Tutorial.xml" "$out/fuzz_tutorial/seed-tutorial"
printf '<tutorial><step duration="-1" endevent="e"><var name="a" value="yes"/><var name="a"/></step><step duration="2147483647"/><step/></tutorial>' > "$out/fuzz_tutorial/odd"
printf '<tutorial><step name="a" text="x' > "$out/fuzz_tutorial/unclosed"
# Seeds of the mirrored menus: shared values as bytes (menu ids, transforms, masks, versions).
mkdir -p "$out/fuzz_remotemenus"
printf '\x01\x02\x03\x01\x06\x01\x00\x00\x80\x3f\x00\x00\x00\x00\x18\x00\x00\x00' >"$out/fuzz_remotemenus/help"
printf '\x00\x02\x05\x03\x01\xff\xff\xff\xff\x00\x00\xc0\x7f\x17\x00\x00\x00\x07\x01' >"$out/fuzz_remotemenus/nan"
# The counting and cut-plane menus: a colour, a channel and a plane chosen, a held delete.
mkdir -p "$out/fuzz_toolmenus"
printf '\x01\x00\x00\x01\x33\x00\x00\x00\x00\x00\x00\x01\x10\x01\x39\x00\x00\x00\x00\x00\x00' >"$out/fuzz_toolmenus/choices"
printf '\x02\x02\x06\x01\x31\x00\x04\x04\x02\x08\x0a\x3c\x08\x0a\x3c\x08\x0a\x3c' >"$out/fuzz_toolmenus/hold"
# The region tool's menu and hand: a mode, a mask id and a brush by name; a box drawn, locked
# and painted; a deletion hold.
mkdir -p "$out/fuzz_roitoolmenu"
printf '\x00\x03\x18\x01\x00\x00\x00\x00\x00\x00\x00\x02\x04\x04\x00\x00\x00\x00\x00\x00\x00\x00' >"$out/fuzz_roitoolmenu/values"
printf '\x02\x00\x00\x04\x02\x06\x00\x00\x00\x00\x00\x89\x88\x3c\x02\x00\x00\x04\x00\x04\x00\x00\x08\x05\x00\x00\x01\x02\x00\x00\x04\x02\x06\x00\x00\x00\x00\x00\x89\x88\x3c' >"$out/fuzz_roitoolmenu/paint"
printf '\x01\x02\x14\x00\x02\x00\x00\x04\x02\x06\x00\x00\x00\x00\x00\x00\x00\x40\x06\x00\x00\x00\x00\x00\x40' >"$out/fuzz_roitoolmenu/hold"
mkdir -p "$out/fuzz_annotationtoolmenus"
# Measuring: two trigger clicks at two tips; drawing: a stroke with the grip's eraser after it;
# decorator: a colour and a shape from the menu, then two clicks.
printf '\x08\x05\x0a\x00\x04\x04\x02\x04\x04\x00\x08\x05\x14\x00\x04\x04\x02\x04\x04\x00' >"$out/fuzz_annotationtoolmenus/measure"
printf '\x05\x04\x02\x15\x01\x09\x09\x00\x15\x01\x05\x04\x00\x05\x02\x02\x05\x04\x02\x15\x05' >"$out/fuzz_annotationtoolmenus/draw"
printf '\x02\x0b\x01\x36\x00\x02\x0a\x01\x31\x00\x16\x01\x06\x04\x02\x06\x04\x00\x0a\x20\x20\x20\x06\x04\x02\x06\x04\x00' >"$out/fuzz_annotationtoolmenus/decorate"
# Transfer-function presets: the shipped defaults, numbers as strings, a mistyped file.
mkdir -p "$out/fuzz_tfpresets"
cp "$root/resources/transferFunctionDefaultPresets.json" "$out/fuzz_tfpresets/seed-defaults"
printf '{"B":{"colors":[{"step":"0.5","color":["1",0,"0.25"]}],"opacity":[{"step":0.25,"value":"0.75"}]},"a":{}}' \
  > "$out/fuzz_tfpresets/seed-strings"
printf '{"a":{"colors":{"step":1}}}' > "$out/fuzz_tfpresets/seed-mistyped"
mkdir -p "$out/fuzz_whiteboardsections"
python3 - "$out/fuzz_whiteboardsections" <<'PY'
import os, struct, sys
out = sys.argv[1]
def stroke(x1, y1, x2, y2, radius=1.0, colour=(232, 156, 56, 255)):
    return struct.pack("<8if", x1, y1, x2, y2, *colour, radius)
def section(strokes, count=None):
    return struct.pack("<I", len(strokes) if count is None else count) + b"".join(strokes)
two = [stroke(1, 1, 10, 5), stroke(10, 5, 20, 20)]
seeds = {
    "grown": struct.pack("<H", len(section(two[:1]))) + section(two),
    "fresh": struct.pack("<H", 0) + section(two),
    "countlies": struct.pack("<H", 0) + section(two, 3),
    "offboard": struct.pack("<H", 0) + section([stroke(-1, 0, 5, 5), stroke(0, 0, 48, 1)]),
    "badradius": struct.pack("<H", 0) + section([stroke(1, 1, 2, 2, float("nan")), stroke(1, 1, 2, 2, -1.0)]),
    "huge": struct.pack("<H", 0) + struct.pack("<I", 0xFFFFFFFF),
}
for name, data in seeds.items():
    open(os.path.join(out, name), "wb").write(data)
PY

# The multiplayer tool over a shared state (fuzz_multiplayertool.cpp): own slot, occupied
# slots (32 bits), client state; the heads, colours, menu state and mirror flag of the
# global block; names split at zero bytes.
mkdir -p "$out/fuzz_multiplayertool"
python3 - "$out/fuzz_multiplayertool" <<'PY'
import struct, sys, math
def head(x, y, z, lx, ly):
    back = (-lx, -ly, 0.0)
    right = (back[1], -back[0], 0.0)
    return struct.pack("<16f", *right, 0, 0, 0, 1, 0, *back, 0, x, y, z, 1)
heads = [head(i, -i, 1.6, math.cos(i), math.sin(i)) for i in range(32)]
heads[4] = struct.pack("<16f", *([float("nan")] * 16))
heads[5] = struct.pack("<16f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 2, 2, 1)  # looks straight down
colours = b"".join(struct.pack("<I", 0xFF000000 | (i * 0x080402)) for i in range(32))
def seed(name, own, slots, state, leader, mirror, names):
    data = bytes([own & 0xFF]) + struct.pack("<I", slots) + bytes([state]) + b"".join(heads) + colours
    data += struct.pack("<H", leader << 8) + bytes([mirror]) + b"\0".join(n.encode() for n in names)
    open(f"{sys.argv[1]}/{name}", "wb").write(data)
seed("room", 3, 0b10111010, 2, 7, 1, ["", "Ann", "", "Me", "<b>Bo</b>", "5", "", "Cy"])
seed("everyone", 1, 0xFFFFFFFF, 2, 40, 0, [str(i) for i in range(35)])
seed("offline", -1, 0, 0, 0, 0, ["a\nb", "<c#ff0000ff>red</c>", "31", "-1", "99"])
PY

# Point-set alignment: a shape byte (0 raw, 1 one place, 2 along lines, 3 mirrored, 4 a true
# similarity), then pairs of points as six little-endian floats.
mkdir -p "$out/fuzz_pointsetalignment"
python3 - "$out/fuzz_pointsetalignment" <<'PY'
import struct, sys
d = sys.argv[1]
tetra = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (0.3, 0.2, 0.1)]
turned = [(3 - 2 * y, -1 + 2 * x, 0.5 + 2 * z) for x, y, z in tetra]  # 90 degrees about z, x2, shifted
def pairs(a, b): return b"".join(struct.pack("<6f", *p, *q) for p, q in zip(a, b))
for shape in range(5):
    open(f"{d}/tetra{shape}.bin", "wb").write(bytes([shape]) + pairs(tetra, turned))
nan = float("nan")
open(f"{d}/nan.bin", "wb").write(b"\0" + pairs(tetra, [(nan, 0, 0)] * 5))
open(f"{d}/huge.bin", "wb").write(b"\0" + pairs([(3e38, 0, 0), (0, -3e38, 0), (0, 0, 3e38), (1, 1, 1)], tetra))
open(f"{d}/two.bin", "wb").write(b"\4" + pairs(tetra[:2], turned[:2]))
PY
# The recording tools' menus and hands: a narrator event, a held delete, a state outside the
# player's five, a key-frame hold and a short rotation value.
mkdir -p "$out/fuzz_recordingtools"
printf '\x00\x0d\x0a\x2e\x2e\x2f\x2e\x2e\x2f\x65\x74\x63\x00\x00\x00\x00\x00\x00\x00' >"$out/fuzz_recordingtools/folder"
printf '\x03\x00\x00\x00\x06\x04\x03\x12\x00\x00\xa0\x3f\x12\x00\x00\xa0\x3f\x0f\x07' >"$out/fuzz_recordingtools/hold"
printf '\x02\x1a\x01\x78\x01\x00\x00\x00\x00\x00\x00\x02\x13\x00\x01\x00\x00\xa0\x3f\x00\x00' >"$out/fuzz_recordingtools/rotation"
mkdir -p "$out/fuzz_timelapsetools"
# The tracer's colour 3, a trigger click, an update; the onion's colour 9 (refused), a pad turn.
printf '\x00\x00\x01\x33\x00\x00\x00\x00\x00\x00\x05\x04\x02\x19\x00\x00\x80\x3c' >"$out/fuzz_timelapsetools/tracer"
printf '\x01\x01\x01\x39\x00\x00\x00\x00\x00\x00\x0b\x00\x00\x80\x3f\x00\x00\x00\x00' >"$out/fuzz_timelapsetools/onion"
# A shared source of 200, then "next_source" and a column moved to Y.
printf '\x18\xc8\x04\x06\x00\x00\x00\x00\x00\x00\x00\x04\x09\x04area\x01\x00\x00\x00\x00\x00' >"$out/fuzz_timelapsetools/plot"
# The annotation exports: the first byte chooses a card JSON document (0), SWC text (1) or a
# counting-point CSV file (2).
mkdir -p "$out/fuzz_annotationexports"
python3 - "$out/fuzz_annotationexports" <<'PY'
import sys
folder = sys.argv[1]
seeds = {
    "card": b"\x00" + b'{"title":"T","description":"D","name":"cells","frame":3,'
            b'"pose":{"position":{"X":1,"Y":2,"Z":3},"rotation":{"X":0,"Y":0,"Z":0,"W":1}},'
            b'"scenePose":{"position":{"X":0,"Y":0,"Z":0},"scale":{"X":2,"Y":2,"Z":2}},"satelliteData":{"r":1}}',
    "card-wrong-types": b"\x00" + b'{"title":5,"frame":"x","pose":[1,2],"scenePose":"{}"}',
    "swc": b"\x01# made by hand\n1 1 0 0 0 1 -1\n2 3 1.5 0 0 0.5 1\n3 3 3 0 0 0.5 2\n",
    "swc-bad": b"\x01" + b"1 1 0 0 0 1 -1\n2 1 x 0 0 1 1\n",
    "swc-loop": b"\x01" + b"1 1 0 0 0 1 2\n2 1 0 0 0 1 1\n",
    "counts": b"\x02color,x,y,z\nRed,1,2,3\nBlue,4,5,6\n",
    "counts-bad": b"\x02color,x,y,z\nRed,1,2\n",
}
for name, data in seeds.items():
    open(f"{folder}/{name}", "wb").write(data)
PY
# Cutting and joining meshes: a mesh (shape byte: 1 wide, 2 small integer coordinates, 4 raw
# indices, 8 a short count; floats per vertex - 3; vertex and index counts; the floats; the
# indices; the box), the plane (point, normal from three bytes or three floats), a second mesh.
mkdir -p "$out/fuzz_meshsplit"
python3 - "$out/fuzz_meshsplit" <<'PY'
import struct, sys
d = sys.argv[1]
def mesh(shape, f, verts, tris, wide=False):
    out = bytes([shape | (1 if wide else 0), f - 3, len(verts), len(tris) * 3])
    for v in verts:
        vals = list(v) + [0.5] * (f - 3)
        out += bytes(int(x) % 7 for x in vals) if shape & 2 else struct.pack("<%df" % f, *vals[:f])
    out += bytes(i for t in tris for i in t)
    return out + struct.pack("<6f", -1, -1, -1, 1, 1, 1)
cube = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
faces = [(0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4), (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)]
plane = struct.pack("<3f", 0.2, 0, 0) + bytes([3, 2, 2, 0])
through = struct.pack("<3f", 1, 0, 0) + bytes([3, 2, 2, 0])
floats = struct.pack("<3f", 0, 0, 0) + bytes([2, 2, 2, 1]) + struct.pack("<3f", 0.3, -0.7, 0.2)
tri = mesh(0, 4, [(0, 1, 0), (1, 1, 0), (0.5, -1, 0)], [(0, 2, 1)])
open(f"{d}/cube.bin", "wb").write(mesh(0, 4, cube, faces) + plane + tri)
open(f"{d}/cube6wide.bin", "wb").write(mesh(0, 6, cube, faces, True) + floats + mesh(0, 6, cube, faces))
open(f"{d}/onplane.bin", "wb").write(mesh(2, 4, [(3, 3, 3)] + cube, faces) + through + tri)
open(f"{d}/pastend.bin", "wb").write(mesh(4, 4, cube[:4], faces) + plane + tri)
open(f"{d}/shortcount.bin", "wb").write(mesh(8, 4, cube, faces) + plane + mesh(0, 7, cube, faces))
nan = float("nan")
open(f"{d}/nanplane.bin", "wb").write(mesh(0, 4, cube, faces) + struct.pack("<3f", nan, 0, 0) + bytes([3, 2, 2, 0]) + tri)
PY
# The skeleton tool's snap: a black slice, a bright spot, a striped slice; its type list: the
# shipped one, one with a trailing ";", and a damaged one.
mkdir -p "$out/fuzz_swcsnap" "$out/fuzz_swctypes"
printf '\x00\x00' >"$out/fuzz_swcsnap/black"
printf '\x03\x00\x00\x00\xff\xc8\x00\x00\x00' >"$out/fuzz_swcsnap/spot"
printf '\x01\x10\x20\x40\x80\xc0\xfe\xff' >"$out/fuzz_swcsnap/stripes"
printf '0:undefined;1:soma;2:axon;3:basal dendrite;4:apical dendrite' >"$out/fuzz_swctypes/shipped"
printf '7:glia;' >"$out/fuzz_swctypes/trailing"
printf '1:soma;;x:axon' >"$out/fuzz_swctypes/damaged"
mkdir -p "$out/fuzz_probetoolmenus"
# Ray caster: thresholds 0.75 then 0.25 from the slider, a lock mode, a trigger release and
# frames; DVID menu: a slice size of 300.
printf '\x00\x00\x01\x00\x00\x00\x40\x3f\x00\x00\x80\x3e\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x80\x3c' >"$out/fuzz_probetoolmenus/thresholds"
printf '\x00\x00\x09\x00\x00\x00\x96\x43\x00\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x05\x00\x00\x00\x00\x80\x3c' >"$out/fuzz_probetoolmenus/slicesize"
printf '\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x05\x00\x00\x00\x00\x80\x3c\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$out/fuzz_probetoolmenus/nostep"
# A voxel far wider than the stack: no box scale from it.
printf '\x03\x00\x00\x1c\x00\x00\x00\x00\x44\x56\x49\x44\x53\x6c\x69\x63\x65\x54\x6f\x6f\x6c\x53\x63\x65\x6e\x65\xff\xff' >"$out/fuzz_probetoolmenus/widevoxel"
# A voxel so much finer than the stack that its step is no float: no box of no width.
printf '\x00\x00\x01\x01\x00\x00\x00\x40\x3f\x00\x00\x80\x00\x00\x09\x50\x9b\x04\x00\x40\x60\x00\x00\x05\x00\x00\x00\x00\x80\x3c' >"$out/fuzz_probetoolmenus/finevoxel"

# The mesh tools: a tag opacity dragged to 40 and let go; a review begun, a colour chosen, a
# stroke painted over two frames, graded and undone; a mask asked for with nothing selected.
mkdir -p "$out/fuzz_meshtoolpanels"
printf '\x01\x00\x04\x00\x00\x00\x20\x42\x01\x00\x01\x00\x04\x00\x00\x00\x20\x42\x00\x00' >"$out/fuzz_meshtoolpanels/opacity"
printf '\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x00\x02\x04\x02\x04\x00\x00\x00\x00\x00\x00\x00\x00\xcd\xcc\x4c\x3d\x00\x00\x00\x00\x00\x00\x00\x00\x0a\x89\x88\x88\x3c\x04\x00\x00\x00\x00\x00\x00\x00\x00\xcd\xcc\xcc\x3d\x00\x00\x00\x00\x00\x00\x00\x00\x0a\x89\x88\x88\x3c\x02\x04\x00\x06\x00\x00\x06\x02' >"$out/fuzz_meshtoolpanels/review"
printf '\x07\x03\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$out/fuzz_meshtoolpanels/mask"

# The host's own objects and the meeting room: six chairs at the conference table read back,
# a picture far too wide and a two-plane one, a chair count of -1 on a null room; capture,
# key frames and regions over the session with a track number of 7 and a negative byte count.
mkdir -p "$out/fuzz_hostobjects"
printf '\x01\x01\x01\x6a\x01\x00\x6a\x01\x02\x3d\xcc\xcc\xcd\x01\x03\x01\x0f' >"$out/fuzz_hostobjects/chairs"
printf '\x01\x01\x0b\x06\x88\x13\x00\x00\x01\x01\x01\x00\x00\x00\x00\x01\x01\x0b\x00\x10\x00\x01\x01\x01\x00' >"$out/fuzz_hostobjects/pictures"
printf '\x01\x00\x00\x63\x00\x00\x00\x0a\x05\x41\x42\x25\x25\x43\x01' >"$out/fuzz_hostobjects/nullroom"
printf '\x00\x01\x00\x01\x01\x5f\x01\x05\x01\x6b\x01\x00\x01\x0a\x00\x00\x00\xc9\x00\x0b\x03\x61\x62\x63\x01\x78\x01\x01' >"$out/fuzz_hostobjects/objects"
