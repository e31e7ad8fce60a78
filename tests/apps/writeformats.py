#!/usr/bin/env python3
"""Writes one small 16-bit volume in five formats, each by a writer other than the engine's
own, for the host program's tests:

  writeformats.py FOLDER    FOLDER/tiff/stack.tif    ImageJ stack (tifffile), 0.5 x 0.5 x 2 mm
                            FOLDER/png/plane_NN.png  numbered planes (zlib), no voxel size
                            FOLDER/dicom/slice_NN.dcm  a series (pydicom), 0.5 x 0.5 mm pixels,
                                                       2 mm slices
                            FOLDER/czi/volume.czi    one sub-block per plane, rows from the
                                                     top (the layout the format documents),
                                                     scaling 5e-4, 5e-4, 2e-3 m
                            FOLDER/ims/volume.ims    Imaris layout (h5py), extents in um

The volume is W x H x D = 24 x 20 x 6 voxels; it is bright near (x, y) = (0, 0) and dark
near the opposite corner, so a mirrored axis shows in any picture of it.
"""
import os
import struct
import sys
import zlib

import numpy

W, H, D = 24, 20, 6


def volume():
    z, y, x = numpy.mgrid[0:D, 0:H, 0:W]
    values = 60000 - 2200 * x - 1500 * y - 900 * z
    values += ((x * 7 + y * 13 + z * 5) % 11) * 40
    return numpy.clip(values, 0, 65535).astype(numpy.uint16)


def write_tiff(folder, v):
    import tifffile
    tifffile.imwrite(os.path.join(folder, "stack.tif"), v, imagej=True, resolution=(2.0, 2.0),
                     metadata={"spacing": 2.0, "unit": "mm", "axes": "ZYX"})


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(folder, v):
    for z in range(D):
        raw = b"".join(b"\x00" + v[z, y].astype(">u2").tobytes() for y in range(H))
        data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 16, 0, 0, 0, 0)) +
                png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))
        with open(os.path.join(folder, "plane_%02d.png" % z), "wb") as f:
            f.write(data)


def write_dicom(folder, v):
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
    series = generate_uid()
    for z in range(D):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"  # CT image storage
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        path = os.path.join(folder, "slice_%02d.dcm" % z)
        ds = FileDataset(path, {}, file_meta=meta, preamble=b"\x00" * 128)
        ds.is_little_endian = True
        ds.is_implicit_VR = False
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.SeriesInstanceUID = series
        ds.Modality = "CT"
        ds.SeriesNumber = 1
        ds.InstanceNumber = z + 1
        ds.PixelSpacing = [0.5, 0.5]
        ds.SliceThickness = 2.0
        ds.SliceLocation = 2.0 * z
        ds.ImagePositionPatient = [0.0, 0.0, 2.0 * z]
        ds.Rows, ds.Columns = H, W
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 16, 15
        ds.PixelRepresentation = 0
        ds.PixelData = v[z].astype("<u2").tobytes()
        ds.save_as(path, write_like_original=False)


def czi_segment(identifier, data):
    return identifier.ljust(16, b"\x00") + struct.pack("<qq", len(data), len(data)) + data


def czi_entry(position, z):
    entry = b"DV" + struct.pack("<iqii", 1, position, 0, 0) + b"\x00" * 6 + struct.pack("<i", 5)
    for letter, start, size in ((b"X", 0, W), (b"Y", 0, H), (b"Z", z, 1), (b"T", 0, 1), (b"C", 0, 1)):
        entry += letter.ljust(4, b"\x00") + struct.pack("<iifi", start, size, float(start), size)
    return entry


def write_czi(folder, v):
    out = bytearray(czi_segment(b"ZISRAWFILE", b"\x00" * 80))
    positions = []
    for z in range(D):
        positions.append(len(out))
        pixels = v[z].astype("<u2").tobytes()  # row y = 0 (the top) first
        data = struct.pack("<iiq", 0, 0, len(pixels)) + czi_entry(positions[-1], z)
        data = data.ljust(256, b"\x00") + pixels
        out += czi_segment(b"ZISRAWSUBBLOCK", data)
    directory_position = len(out)
    directory = struct.pack("<i", D).ljust(128, b"\x00") + b"".join(czi_entry(p, z) for z, p in enumerate(positions))
    out += czi_segment(b"ZISRAWDIRECTORY", directory)
    metadata_position = len(out)
    xml = ("<?xml version=\"1.0\"?><ImageDocument><Metadata><Information><Image><PixelType>Gray16</PixelType>"
           "<SizeX>%d</SizeX><SizeY>%d</SizeY><SizeZ>%d</SizeZ><SizeC>1</SizeC><Dimensions><Channels>"
           "<Channel Id=\"Channel:0\" Name=\"Ch1\"/></Channels></Dimensions></Image></Information><Scaling><Items>"
           "<Distance Id=\"X\"><Value>5E-04</Value></Distance><Distance Id=\"Y\"><Value>5E-04</Value></Distance>"
           "<Distance Id=\"Z\"><Value>2E-03</Value></Distance></Items></Scaling></Metadata></ImageDocument>"
           % (W, H, D)).encode()
    out += czi_segment(b"ZISRAWMETADATA", struct.pack("<i", len(xml)).ljust(256, b"\x00") + xml)
    out[32 + 52:32 + 68] = struct.pack("<qq", directory_position, metadata_position)
    with open(os.path.join(folder, "volume.czi"), "wb") as f:
        f.write(out)


def write_ims(folder, v):
    import h5py

    def text(value):
        return numpy.array(list(str(value)), dtype="S1")

    with h5py.File(os.path.join(folder, "volume.ims"), "w") as f:
        f.create_dataset("DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data", data=v)
        image = f.create_group("DataSetInfo/Image")
        for key, value in (("X", W), ("Y", H), ("Z", D), ("Unit", "mm"), ("ExtMin0", 0), ("ExtMin1", 0),
                           ("ExtMin2", 0), ("ExtMax0", W * 0.5), ("ExtMax1", H * 0.5), ("ExtMax2", D * 2.0)):
            image.attrs[key] = text(value)
        f.create_group("DataSetInfo/TimeInfo").attrs["FileTimePoints"] = text(1)


def main():
    folder = sys.argv[1]
    v = volume()
    for name, write in (("tiff", write_tiff), ("png", write_png), ("dicom", write_dicom), ("czi", write_czi),
                        ("ims", write_ims)):
        os.makedirs(os.path.join(folder, name), exist_ok=True)
        write(os.path.join(folder, name), v)


if __name__ == "__main__":
    main()
