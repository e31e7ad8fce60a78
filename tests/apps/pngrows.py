"""The rows of an 8-bit RGB (or grey) PNG as the engine writes it (no interlace), for the host
program's picture tests: decode(path) gives (width, height, rows), each row a bytearray of
r, g, b triples (of grey bytes for a grey picture). Pillow undoes the filters: a byte-by-byte
loop in Python took seconds for each large picture, most of some tests' processor time."""
import io

from PIL import Image


def decode(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    image = Image.open(io.BytesIO(data))
    assert image.mode in ("L", "RGB"), (path, image.mode)
    width, height = image.size
    raw = image.tobytes()
    stride = len(raw) // height
    rows = [bytearray(raw[y * stride:(y + 1) * stride]) for y in range(height)]
    return width, height, rows
