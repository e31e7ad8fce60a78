"""Imaris files written by h5py in every sample type it writes, read through the module and
compared voxel for voxel with h5py's own reading of the same data sets: signed samples are
kept (shifted by half their range, and the shift recorded in the project), the types no voxel
holds and data sets smaller than the stated size are refused naming why, and no assertion
line is printed beside any of it. The host program converts and describes the same files.

Run with build/python on PYTHONPATH; QVISTOR_APP names the host program."""
import contextlib
import ctypes
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import h5py
import numpy as np

import pyqvistor as q

APP = os.environ.get("QVISTOR_APP")
LIBC = ctypes.CDLL(None)


def text(value):
    """An attribute as Imaris writes it: an array of single characters."""
    return np.frombuffer(str(value).encode(), dtype="S1")


def write_ims(path, data, stated=None, frames=None):
    """`data`: one (z, y, x) array, or a dict from (time point, channel) to one."""
    sets = data if isinstance(data, dict) else {(0, 0): data}
    first = sets[(0, 0)]
    x, y, z = stated or (first.shape[2], first.shape[1], first.shape[0])
    with h5py.File(path, "w") as f:
        for (t, c), array in sets.items():
            f.create_dataset("DataSet/ResolutionLevel 0/TimePoint %d/Channel %d/Data" % (t, c), data=array)
        image = f.create_group("DataSetInfo/Image")
        for key, value in (("X", x), ("Y", y), ("Z", z), ("Unit", "um"), ("ExtMin0", 0), ("ExtMin1", 0),
                           ("ExtMin2", 0), ("ExtMax0", x), ("ExtMax1", y), ("ExtMax2", z)):
            image.attrs[key] = text(value)
        count = frames or 1 + max(t for t, _ in sets)
        f.create_group("DataSetInfo/TimeInfo").attrs["FileTimePoints"] = text(count)


def h5py_reads(path, t=0, c=0):
    with h5py.File(path, "r") as f:
        return f["DataSet/ResolutionLevel 0/TimePoint %d/Channel %d/Data" % (t, c)][()]


@contextlib.contextmanager
def engine_output():
    """What the engine prints (log and assertion lines) while the block runs."""
    said = []
    with tempfile.TemporaryFile() as out:
        LIBC.fflush(None)
        saved = [os.dup(1), os.dup(2)]
        os.dup2(out.fileno(), 1)
        os.dup2(out.fileno(), 2)
        try:
            yield said
        finally:
            LIBC.fflush(None)
            os.dup2(saved[0], 1)
            os.dup2(saved[1], 2)
            for fd in saved:
                os.close(fd)
            out.seek(0)
            said.append(out.read().decode(errors="replace"))


def opened(reader):
    """OpenFile answers nothing in Python: a refused file leaves the reader without levels."""
    return reader.GetResolutionLayersCount() > 0


def whole(reader, size, frame=0):
    """The reader's box over the whole stated size, as a (z, y, x) array; None when refused."""
    raster = reader.ReadBlock(q.ivec3(0, 0, 0), q.ivec3(*size), frame)
    return q.GetRasterAsNumpyArray(raster, False) if raster.Valid() else None


# Sample types that no voxel type holds whole, and the words that name them.
REFUSED_TYPES = [
    ("int32", np.full((2, 3, 4), -5, dtype="<i4"), "signed 32-bit integers"),
    ("uint64", np.full((2, 3, 4), 5, dtype="<u8"), "unsigned 64-bit integers"),
    ("int64", np.full((2, 3, 4), -5, dtype="<i8"), "signed 64-bit integers"),
    ("strings", np.full((2, 3, 4), b"ab", dtype="S2"), "strings"),
    ("records", np.zeros((2, 3, 4), dtype=[("a", "<u2"), ("b", "<f4")]), "compound records"),
]


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)


class SampleTypes(Files):
    def test_samples_read_as_h5py_reads_them(self):
        rng = np.random.default_rng(7)
        shape = (4, 6, 7)  # an odd width: the engine's rows are padded, the arrays are not

        def ints(dtype):
            info = np.iinfo(dtype)
            a = rng.integers(info.min, info.max, shape, dtype=np.dtype(dtype).newbyteorder("="), endpoint=True)
            a.flat[:2] = (info.min, info.max)
            return a.astype(dtype)

        floats = rng.normal(scale=1e3, size=shape)
        wide = floats.copy()
        # Beyond the 32-bit range: infinities (and 0 below it), as numpy's own cast gives.
        wide.flat[:5] = (1e300, -1e300, np.nan, 1e-300, 3.4e38)
        # sample type, data, voxel type, voxel dtype, value offset
        cases = [
            ("uint8", ints("u1"), q.UINT8, np.uint8, 0),
            ("uint16", ints("<u2"), q.UINT16, np.uint16, 0),
            ("uint32", ints("<u4"), q.UINT32, np.uint32, 0),
            ("int8", ints("i1"), q.UINT8, np.uint8, 128),
            ("int16", ints("<i2"), q.UINT16, np.uint16, 32768),
            ("int16 big-endian", ints(">i2"), q.UINT16, np.uint16, 32768),
            ("float32", floats.astype("<f4"), q.FLOAT, np.float32, 0),
            ("float64", wide, q.FLOAT, np.float32, 0),
            ("float16", floats.astype("<f2"), q.FLOAT, np.float32, 0),
        ]
        for name, data, voxel, dtype, offset in cases:
            with self.subTest(name):
                path = self.path(name.replace(" ", "_") + ".ims")
                write_ims(path, data)
                stored = h5py_reads(path)
                with engine_output() as said:
                    reader = q.HDF5Reader()
                    reader.OpenFile(path)
                    self.assertTrue(opened(reader))
                    self.assertEqual(reader.GetDataType(), voxel)
                    got = whole(reader, (shape[2], shape[1], shape[0]))
                    # A box reaching beyond the image: the stored part is the same voxels.
                    part = reader.ReadBlock(q.ivec3(3, 2, 1), q.ivec3(6, 6, 4), 0)
                self.assertNotIn("QVASSERT", said[0])
                self.assertIsNotNone(got)
                if dtype is np.float32:
                    with np.errstate(over="ignore"):
                        expected = stored.astype(np.float32)
                else:
                    expected = (stored.astype(np.int64) + offset).astype(dtype)
                self.assertEqual(got.dtype, np.dtype(dtype))
                np.testing.assert_array_equal(got, expected)
                np.testing.assert_array_equal(q.GetRasterAsNumpyArray(part, False)[:3, :4, :4], expected[1:, 2:, 3:])

    def test_types_no_voxel_holds_are_refused(self):
        # The reasons are what the host program prints (HostProgram below); here the reader
        # stays unopened and prints no assertion line.
        for name, data, _ in REFUSED_TYPES:
            with self.subTest(name):
                path = self.path(name + ".ims")
                write_ims(path, data)
                with engine_output() as said:
                    reader = q.HDF5Reader()
                    reader.OpenFile(path)
                    block = reader.ReadBlock(q.ivec3(0, 0, 0), q.ivec3(4, 3, 2), 0)
                self.assertFalse(opened(reader))
                self.assertFalse(block.Valid())
                self.assertEqual(reader.GetSize().x, 0)
                self.assertNotIn("QVASSERT", said[0])


FULL = np.arange(4 * 6 * 7, dtype=np.uint16).reshape(4, 6, 7)
# Files whose first data set is whole and a later one is not: the read of that one fails.
LATER_DAMAGE = [
    ("a channel smaller", {(0, 0): FULL, (0, 1): FULL[:, :5]}, 0,
     "ResolutionLevel 0/TimePoint 0/Channel 1/Data\" holds 7 x 5 x 4 voxels (x, y, z), fewer than the 7 x 6 x 4"),
    ("a time point missing", {(0, 0): FULL}, 1, "ResolutionLevel 0/TimePoint 1/Channel 0/Data\" is missing"),
    ("a channel of other samples", {(0, 0): FULL, (0, 1): FULL.astype(np.uint8)}, 0,
     "Channel 1/Data\" holds unsigned 8-bit integers, unlike the image's unsigned 16-bit integers"),
]


class Sizes(Files):
    def test_a_data_set_smaller_than_the_stated_size_is_refused(self):
        data = np.arange(4 * 6 * 7, dtype=np.uint16).reshape(4, 6, 7)
        for n, stated in enumerate(((7, 8, 4), (9, 6, 4), (7, 6, 5))):
            with self.subTest(stated=stated):
                path = self.path("small%d.ims" % n)
                write_ims(path, data, stated=stated)
                with engine_output() as said:
                    reader = q.HDF5Reader()
                    reader.OpenFile(path)
                self.assertFalse(opened(reader))
                self.assertNotIn("QVASSERT", said[0])

    def test_a_larger_data_set_is_padding(self):
        # Imaris pads data sets to its chunks: the stated size is the image.
        data = np.arange(5 * 8 * 9, dtype=np.uint8).reshape(5, 8, 9)
        path = self.path("padded.ims")
        write_ims(path, data, stated=(7, 6, 4))
        reader = q.HDF5Reader()
        reader.OpenFile(path)
        size = reader.GetSize()
        self.assertEqual((size.x, size.y, size.z), (7, 6, 4))
        np.testing.assert_array_equal(whole(reader, (7, 6, 4)), h5py_reads(path)[:4, :6, :7])

    def test_later_data_sets_that_lack_voxels_fail_their_reads(self):
        for n, (name, sets, frame, _) in enumerate(LATER_DAMAGE):
            with self.subTest(name):
                path = self.path("later%d.ims" % n)
                write_ims(path, sets, frames=2)
                reader = q.HDF5Reader()
                reader.OpenFile(path)
                self.assertTrue(opened(reader))
                with engine_output() as said:
                    self.assertIsNone(whole(reader, (7, 6, 4), frame))
                self.assertNotIn("QVASSERT", said[0])
                # The data set that is whole still reads, as h5py reads it.
                first = reader.ReadBlockOfChannel(q.ivec3(0, 0, 0), q.ivec3(7, 6, 4), 0, 0, 0)
                np.testing.assert_array_equal(q.GetRasterAsNumpyArray(first, False), h5py_reads(path))


@unittest.skipUnless(APP, "QVISTOR_APP names the host program")
class HostProgram(Files):
    def run_app(self, *args):
        return subprocess.run([APP, *args], capture_output=True, text=True, timeout=120)

    def test_signed_samples_convert_with_their_offset_recorded(self):
        rng = np.random.default_rng(3)
        data = rng.integers(-32768, 32767, (5, 9, 11), dtype=np.int16, endpoint=True)
        path = self.path("signed.ims")
        write_ims(path, data)
        projects = self.path("projects")
        made = self.run_app("create-project", path, projects, "signed")
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertNotIn("QVASSERT", made.stdout + made.stderr)
        described = self.run_app("describe-project", os.path.join(projects, "signed"))
        self.assertEqual(described.returncode, 0, described.stderr)
        self.assertIn("Value offset: 32768", described.stdout)
        expected = (h5py_reads(path).astype(np.int64) + 32768).astype(np.uint16)
        project = q.OpenProject(q.path(os.path.join(projects, "signed")))
        try:
            self.assertEqual(project.GetPyramidHeight(), 0)
            leaf = q.GetRasterAsNumpyArray(project.GetBlockSynchronous(0, 0), False)
            np.testing.assert_array_equal(leaf[:5, :9, :11], expected)
        finally:
            project.Close()

        # The same file opened in place serves the same voxels and records the same offset.
        inplace = self.path("inplace")
        os.makedirs(inplace)
        shutil.copy(path, os.path.join(inplace, "inplace.ims"))
        project = q.OpenProject(q.path(inplace))
        try:
            # An Imaris file in place serves its blocks asynchronously.
            block = project.GetBlock(0, 0, True)
            deadline = time.monotonic() + 30
            while not block.Valid() and time.monotonic() < deadline:
                project.Wait()
                block = project.GetBlock(0, 0, False)
            self.assertTrue(block.Valid())
            np.testing.assert_array_equal(q.GetRasterAsNumpyArray(block, False)[:5, :9, :11], expected)
        finally:
            project.Close()
        described = self.run_app("describe-project", inplace)
        self.assertIn("Value offset: 32768", described.stdout, described.stderr)

    def test_refused_files_say_why(self):
        cases = [(name + ".ims", data, None, "the image samples are " + words) for name, data, words in REFUSED_TYPES]
        cases.append(("short.ims", np.zeros((2, 3, 4), dtype=np.uint8), (4, 5, 2),
                      "holds 4 x 3 x 2 voxels (x, y, z), fewer than the 4 x 5 x 2 that the attributes X, Y, Z state"))
        for name, data, stated, words in cases:
            with self.subTest(name):
                path = self.path(name)
                write_ims(path, data, stated=stated)
                made = self.run_app("create-project", path, self.path("projects"), "refused")
                self.assertEqual(made.returncode, 1)
                self.assertIn("could not be read as Imaris data: " + path + ": cannot be read: ", made.stdout)
                self.assertIn(words, made.stdout)
                self.assertNotIn("QVASSERT", made.stdout + made.stderr)
                self.assertFalse(os.path.exists(self.path("projects/refused")))

    def test_conversions_of_damaged_later_data_sets_fail_naming_them(self):
        for name, sets, _, words in LATER_DAMAGE:
            with self.subTest(name):
                path = self.path("later.ims")
                write_ims(path, sets, frames=2)
                made = self.run_app("create-project", path, self.path("projects"), "later")
                self.assertEqual(made.returncode, 1, made.stdout)
                self.assertIn(words, made.stdout + made.stderr)
                self.assertNotIn("QVASSERT", made.stdout + made.stderr)
                self.assertFalse(os.path.exists(self.path("projects/later")))


if __name__ == "__main__":
    unittest.main()
