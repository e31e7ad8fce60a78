"""DICOM series written by pydicom for the reader's tests, with what pydicom itself reads back.

usage: pydicomseries.py CASE FOLDER

Writes the case's files into FOLDER, then FOLDER/expected.txt, one "key values" a line:
"refused 0|1", "bits ALLOCATED STORED", "signed 0|1", "inverted 0|1" (MONOCHROME1),
"shape Z Y X" and one "file PATH" a file (in the plane order the reader must give, or the
files to open for a case it must refuse); and FOLDER/expected.raw: pydicom's pixel_array of
every plane in that order, as little-endian int64 (none for refused cases)."""
import os
import struct
import sys

import numpy as np
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.uid import (DeflatedExplicitVRLittleEndian, ExplicitVRLittleEndian, JPEGBaseline8Bit, RLELossless,
                         generate_uid)

W, H = 40, 30
SERIES = generate_uid()


def dataset(path, rows, columns, bits=(16, 16), signed=False, syntax=ExplicitVRLittleEndian,
            photometric="MONOCHROME2", **elements):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"  # CT image storage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = FileDataset(path, {}, file_meta=meta, preamble=b"\x00" * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.SeriesInstanceUID = SERIES
    ds.Modality = "CT"
    ds.SeriesNumber = 1
    ds.Rows, ds.Columns = rows, columns
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.BitsAllocated, ds.BitsStored = bits
    ds.HighBit = bits[1] - 1
    ds.PixelRepresentation = 1 if signed else 0
    ds.PixelSpacing = [0.5, 0.5]
    for name, value in elements.items():
        setattr(ds, name, value)
    return ds


def plane(seed, bits=(16, 16), signed=False, rows=H, columns=W):
    """Samples over the whole stored range (its negative half too when signed)."""
    top = 1 << bits[1]
    v = (np.arange(rows * columns, dtype=np.int64).reshape(rows, columns) * 2654435761 + seed * 40503) % top
    v[0, 0] = top - 1
    if signed:
        v -= top // 2
    kind = ("<i%d" if signed else "<u%d") % (bits[0] // 8)
    return v.astype(kind)


def save(ds, array, path):
    ds.PixelData = array.tobytes()
    ds.save_as(path, write_like_original=False)


def save_encapsulated(ds, fragment, path):
    """One frame of compressed bytes as encapsulated pixel data."""
    ds.PixelData = encapsulate([fragment])
    ds["PixelData"].is_undefined_length = True
    ds.save_as(path, write_like_original=False)


def reread(path):
    import pydicom
    return pydicom.dcmread(path).pixel_array


def series(folder, positions, numbers, names, **kw):
    """One file a plane: `positions` along z (None: no position), `numbers` (None: no
    InstanceNumber). Returns the paths by name."""
    paths = []
    common = kw.pop("extra", {})
    for i, name in enumerate(names):
        path = os.path.join(folder, name)
        extra = dict(common)
        if positions[i] is not None:
            extra.update(ImagePositionPatient=[-20.0, -15.0, positions[i]], ImageOrientationPatient=[1, 0, 0, 0, 1, 0])
        if numbers[i] is not None:
            extra["InstanceNumber"] = numbers[i]
        bits = kw.get("bits", (16, 16))
        signed = kw.get("signed", False)
        ds = dataset(path, H, W, **kw, **extra)
        save(ds, plane(i + 1, bits, signed), path)
        paths.append(path)
    return paths


def rle_fragment(segments):
    header = struct.pack("<16I", len(segments), *([0] * 15))
    offsets, body = [], b""
    for s in segments:
        offsets.append(64 + len(body))
        body += s
    header = struct.pack("<16I", len(segments), *(offsets + [0] * (15 - len(offsets))))
    return header + body


def literal_runs(data):
    """PackBits literal runs of at most 128 bytes: a valid segment of exactly `data`."""
    out = b""
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return out + (b"\x80" if len(out) % 2 else b"")


def main(case, folder):
    os.makedirs(folder, exist_ok=True)
    meta = {"bits": [16, 16], "signed": False, "inverted": False}
    planes = None
    p = lambda name: os.path.join(folder, name)  # noqa: E731
    if case == "no-instance-numbers":
        # Names in the reverse of the positions: the positions order them.
        files = series(folder, [8.0, 6.0, 4.0, 2.0, 0.0], [None] * 5, ["s%d.dcm" % i for i in range(5)])
        order = files[::-1]
    elif case == "repeated-numbers":
        # 1, 2, 3, 1, 2, 3 at six positions (two acquisitions numbered alike).
        positions = [0.0, 1.5, 3.0, 4.5, 6.0, 7.5]
        files = series(folder, positions, [1, 2, 3, 1, 2, 3], ["a%d.dcm" % i for i in (5, 3, 1, 4, 2, 0)])
        order = files
    elif case == "numbers-against-positions":
        files = series(folder, [0.0, 2.0, 4.0], [3, 2, 1], ["x%d.dcm" % i for i in range(3)])
        order = files
    elif case == "neither-numbers-nor-positions":
        files = series(folder, [None] * 3, [None] * 3, ["n2.dcm", "n0.dcm", "n1.dcm"])
        order = sorted(files)
    elif case == "one-position-twice":
        files = series(folder, [0.0, 2.0, 2.0], [1, 2, 3], ["d0.dcm", "d1.dcm", "d2.dcm"])
        order = None
    elif case == "two-series-one-number":
        # Two series (two Series Instance UIDs) under one Series Number, their planes between
        # each other's: only the reference file's series is the volume.
        global SERIES
        files = series(folder, [0.0, 2.0, 4.0], [1, 2, 3], ["a%d.dcm" % i for i in range(3)])
        SERIES = generate_uid()
        series(folder, [1.0, 3.0, 5.0], [1, 2, 3], ["b%d.dcm" % i for i in range(3)])
        order = files
    elif case == "plane-missing":
        # Positions 0, 2, 4, 8: the plane at 6 is missing.
        files = series(folder, [0.0, 2.0, 4.0, 8.0], [1, 2, 3, 4], ["g%d.dcm" % i for i in range(4)])
        order = None
    elif case == "gantry-tilt":
        # Each plane 2 mm further along z and 0.8 mm along y: the planes are sheared.
        files = []
        for i in range(3):
            path = p("tilt%d.dcm" % i)
            ds = dataset(path, H, W, ImagePositionPatient=[0.0, 0.8 * i, 2.0 * i],
                         ImageOrientationPatient=[1, 0, 0, 0, 1, 0], InstanceNumber=i + 1)
            save(ds, plane(i + 1), path)
            files.append(path)
        order = None
    elif case == "two-orientations":
        # An axial plane and a coronal one (a localizer) in one series.
        files = series(folder, [0.0, 2.0], [1, 2], ["o0.dcm", "o1.dcm"])
        ds = dataset(p("o2.dcm"), H, W, ImagePositionPatient=[-20.0, 0.0, 4.0],
                     ImageOrientationPatient=[1, 0, 0, 0, 0, -1], InstanceNumber=3)
        save(ds, plane(3), p("o2.dcm"))
        files.append(p("o2.dcm"))
        order = None
    elif case == "two-multi-frame-files":
        # Two files of three frames each in one series.
        files = []
        for f in range(2):
            path = p("mf%d.dcm" % f)
            ds = dataset(path, H, W, NumberOfFrames=3, InstanceNumber=f + 1)
            save(ds, np.stack([plane(10 * f + k) for k in range(3)]), path)
            files.append(path)
        order = None
    elif case == "palette-colour":
        # Palette indices with their colour tables: not intensities.
        lut = dict(RedPaletteColorLookupTableDescriptor=[256, 0, 8], GreenPaletteColorLookupTableDescriptor=[256, 0, 8],
                   BluePaletteColorLookupTableDescriptor=[256, 0, 8], RedPaletteColorLookupTableData=bytes(range(256)),
                   GreenPaletteColorLookupTableData=bytes(range(256))[::-1],
                   BluePaletteColorLookupTableData=bytes(range(256)))
        files = series(folder, [0.0], [1], ["pal0.dcm"], bits=(8, 8), photometric="PALETTE COLOR", extra=lut)
        order = None
    elif case == "twelve-bits":
        meta["bits"] = [16, 12]
        files = series(folder, [0.0, 1.0, 2.0], [1, 2, 3], ["t%d.dcm" % i for i in range(3)], bits=(16, 12))
        order = files
    elif case == "signed-twelve-bits":
        meta["bits"] = [16, 12]
        meta["signed"] = True
        files = series(folder, [0.0, 1.0, 2.0], [1, 2, 3], ["st%d.dcm" % i for i in range(3)], bits=(16, 12),
                       signed=True)
        order = files
    elif case == "signed-ct":
        meta["signed"] = True
        extra = {"RescaleIntercept": 0, "RescaleSlope": 1, "WindowCenter": 40, "WindowWidth": 400}
        files = series(folder, [0.0, 1.0, 2.0], [1, 2, 3], ["c%d.dcm" % i for i in range(3)], signed=True,
                       extra=extra)
        order = files
    elif case in ("monochrome1", "monochrome1-8"):
        bits = (16, 16) if case == "monochrome1" else (8, 8)
        meta["bits"] = list(bits)
        meta["inverted"] = True
        files = series(folder, [0.0, 1.0], [1, 2], ["m0.dcm", "m1.dcm"], bits=bits, photometric="MONOCHROME1")
        order = files
    elif case == "dose-grid":
        # One multi-frame file, frames 5 mm apart.
        path = p("dose.dcm")
        ds = dataset(path, H, W, NumberOfFrames=4, GridFrameOffsetVector=[0, 5, 10, 15],
                     ImagePositionPatient=[0, 0, 0], ImageOrientationPatient=[1, 0, 0, 0, 1, 0], Modality="RTDOSE")
        save(ds, np.stack([plane(k) for k in range(4)]), path)
        files = order = [path]
    elif case == "rle":
        files = []
        for i in range(3):
            path = p("r%d.dcm" % i)
            ds = dataset(path, H, W, ImagePositionPatient=[0, 0, float(i)], ImageOrientationPatient=[1, 0, 0, 0, 1, 0])
            ds.compress(RLELossless, plane(i + 1))
            ds.save_as(path, write_like_original=False)
            files.append(path)
        order = files
    elif case == "rle-segment-short":
        # 64 x 64 bytes, its one segment encoding 100 of the 4096.
        path = p("short.dcm")
        ds = dataset(path, 64, 64, bits=(8, 8), syntax=RLELossless)
        save_encapsulated(ds, rle_fragment([literal_runs(bytes(range(100)))]), path)
        files, order = [path], None
    elif case == "rle-frames-missing":
        # A 4096 x 4096 header over 21 KB of RLE data: one frame of the 64 announced.
        path = p("missing.dcm")
        ds = dataset(path, 4096, 4096, bits=(8, 8), syntax=RLELossless, NumberOfFrames=64)
        save_encapsulated(ds, rle_fragment([literal_runs(bytes(20000))]), path)
        files, order = [path], None
    elif case == "jpeg-smaller-than-header":
        # An 8 x 8 JPEG inside a 4096 x 4096 header.
        import io
        from PIL import Image
        out = io.BytesIO()
        Image.fromarray(np.arange(64, dtype=np.uint8).reshape(8, 8) * 4).save(out, format="JPEG")
        path = p("jpeg.dcm")
        ds = dataset(path, 4096, 4096, bits=(8, 8), syntax=JPEGBaseline8Bit)
        save_encapsulated(ds, out.getvalue(), path)
        files, order = [path], None
    elif case == "deflated":
        files = []
        for i in range(3):
            path = p("z%d.dcm" % i)
            ds = dataset(path, H, W, syntax=DeflatedExplicitVRLittleEndian, ImagePositionPatient=[0, 0, float(i)],
                         ImageOrientationPatient=[1, 0, 0, 0, 1, 0])
            save(ds, plane(i + 1), path)
            files.append(path)
        order = files
    elif case == "deflated-long-pixel-data":
        # 16 x 16 samples followed by 64 MiB more in the pixel data element: only the image's
        # own bytes may be inflated.
        path = p("long.dcm")
        ds = dataset(path, 16, 16, syntax=DeflatedExplicitVRLittleEndian)
        ds.PixelData = plane(1, rows=16, columns=16).tobytes() + bytes(64 << 20)
        ds.save_as(path, write_like_original=False)
        files = order = [path]
        planes = [plane(1, rows=16, columns=16)]
    elif case == "deflated-huge-image":
        # A few hundred bytes announcing 40000 x 40000 x 16 bits.
        path = p("huge.dcm")
        ds = dataset(path, 40000, 40000, syntax=DeflatedExplicitVRLittleEndian)
        ds.PixelData = bytes(64)
        ds.save_as(path, write_like_original=False)
        files, order = [path], None
    elif case == "box-phantom":
        # The phantoms' box filled: how large the whole box is drawn.
        files = []
        for i in range(8):
            path = p("ph%d.dcm" % i)
            ds = dataset(path, 64, 64, bits=(8, 8), ImagePositionPatient=[0, 0, float(i)],
                         ImageOrientationPatient=[1, 0, 0, 0, 1, 0])
            save(ds, np.full((64, 64), 200, dtype="u1"), path)
            files.append(path)
        order = files
        meta["bits"] = [8, 8]
    elif case in ("ct-phantom", "ct-phantom-unwindowed", "monochrome1-phantom"):
        # A disc in an empty box, 64 x 64 x 8: CT in Hounsfield units (air -1000, a disc of
        # water 0 with a bone ring 1000; Window Center 40, Width 400 unless unwindowed), or MONOCHROME1 bytes
        # (the box 255, shown black; the disc 0, shown white).
        y, x = np.mgrid[0:64, 0:64]
        r = np.hypot(x - 31.5, y - 31.5)
        ct = case.startswith("ct-")
        image = np.where(r < 20, 0, -1000) if ct else np.where(r < 20, 0, 255)
        if ct:
            image = np.where((r > 16) & (r < 20), 1000, image)
        files = []
        for i in range(8):
            path = p("ph%d.dcm" % i)
            extra = {"ImagePositionPatient": [0, 0, float(i)], "ImageOrientationPatient": [1, 0, 0, 0, 1, 0]}
            if ct:
                extra.update(RescaleIntercept=0, RescaleSlope=1)
                if case == "ct-phantom":
                    extra.update(WindowCenter=40, WindowWidth=400)
                ds = dataset(path, 64, 64, signed=True, **extra)
                save(ds, image.astype("<i2"), path)
            else:
                ds = dataset(path, 64, 64, bits=(8, 8), photometric="MONOCHROME1", **extra)
                save(ds, image.astype("u1"), path)
            files.append(path)
        order = files
        meta["signed"], meta["inverted"] = ct, not ct
        if not ct:
            meta["bits"] = [8, 8]
    else:
        sys.exit("unknown case " + case)

    meta["files"] = order if order is not None else files
    meta["refused"] = order is None
    if order is not None and planes is None:
        planes = []
        for path in order:
            a = reread(path)
            planes.extend(a if a.ndim == 3 else [a])
    if planes is not None:
        stack = np.stack(planes).astype("<i8")
        meta["shape"] = list(stack.shape)
        with open(p("expected.raw"), "wb") as f:
            f.write(stack.tobytes())
    with open(p("expected.txt"), "w") as f:
        f.write("refused %d\nbits %d %d\nsigned %d\ninverted %d\n" % (
            meta["refused"], meta["bits"][0], meta["bits"][1], meta["signed"], meta["inverted"]))
        if "shape" in meta:
            f.write("shape %d %d %d\n" % tuple(meta["shape"]))
        for path in meta["files"]:
            f.write("file %s\n" % path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
