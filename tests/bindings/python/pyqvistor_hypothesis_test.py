"""Property tests of the module's boundary: whatever values, element types, shapes and strides
a script hands it, an entry answers with a result or a Python exception, never a crash; arrays
that convert come back with their values.

Run with build/python on PYTHONPATH, in a scratch working folder (the entries tried write no
files, but a stray one stays there)."""
import math
import os
import tempfile
import unittest

import numpy as np
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import _pyqvistor
import pyqvistor as q

EXAMPLES = int(os.environ.get("QVISTOR_HYPOTHESIS_EXAMPLES", "300"))
SETTINGS = settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=list(HealthCheck))
# What an entry may raise for a bad argument or a refused operation.
PYTHON_ERRORS = (TypeError, ValueError, OverflowError, IndexError, RuntimeError, StopIteration, MemoryError,
                 UnicodeError, OSError)
# Element types numpy offers, those the engine takes and those it refuses.
DTYPES = ["u1", "u2", "u4", "f2", "f4", "f8", "i1", "i2", "i4", "i8", "u8", "?", "c8", ">u2", ">f4"]


@st.composite
def arrays(draw):
    dtype = np.dtype(draw(st.sampled_from(DTYPES)))
    ndim = draw(st.integers(0, 5))
    shape = tuple(draw(st.lists(st.integers(0, 6), min_size=ndim, max_size=ndim)))
    array = draw(hnp.arrays(dtype, shape, elements=hnp.from_dtype(dtype, allow_nan=False, allow_infinity=False)
                            if dtype.kind == "f" else None))
    # Strides: a view with steps, reversed or transposed axes.
    if ndim and draw(st.booleans()):
        steps = tuple(draw(st.sampled_from([1, 2, -1])) for _ in range(ndim))
        array = array[tuple(slice(None, None, s) for s in steps)]
    if ndim > 1 and draw(st.booleans()):
        array = array.transpose(draw(st.permutations(range(ndim))))
    return array


def values():
    """Arguments of every kind a script might pass by mistake."""
    scalars = st.one_of(
        st.none(), st.booleans(), st.integers(-2 ** 70, 2 ** 70), st.integers(-8, 70),
        st.floats(allow_nan=True, allow_infinity=True), st.text(max_size=8), st.binary(max_size=8))
    objects = st.sampled_from(["raster", "ivec3", "vec3", "intlist", "stringlist", "provider", "project", "pair",
                               "path", "bytelist", "handle", "frame", "dicominfo"])
    return st.one_of(scalars, objects, st.lists(st.one_of(st.integers(-300, 300), st.text(max_size=3)), max_size=4))


class Made:
    """Fresh engine objects for the names `values` draws."""

    def __init__(self):
        self.objects = {
            "raster": q.GetRasterFromNumpyArray(np.arange(24, dtype=np.uint8).reshape(2, 3, 4)),
            "ivec3": q.ivec3(1, 2, 3),
            "vec3": q.vec3(0.5, 1, 2),
            "intlist": q.IntList([0, 1]),
            "stringlist": q.StringList(["a"]),
            "provider": q.DataProvider(),
            "project": q.CreateTestProject(),
            "pair": q.IntPair(1, 2),
            "path": q.path("a/b.tif"),
            "bytelist": q.ByteList([1, 2, 255]),
            "handle": q.FileHandle(),
            "frame": q.CoordinateFrame(q.vec3(0, 1, 2), q.vec3(4, 4, 4)),
            "dicominfo": q.DICOMFileInfo(),
        }

    def resolve(self, value):
        return self.objects.get(value, value) if isinstance(value, str) else value


# Entries whose work stays in memory: no files written, no threads left, no peers dialled.
UNSAFE = ("Export", "Import", "Create", "Save", "Open", "Delete", "Rename", "Add", "Put", "Update", "Send",
          "Connect", "Start", "Reload", "FileMapped", "Trigger", "InitSkimage", "Wait", "Finilize", "Close",
          "Folder", "Init", "Timepoint", "SetOutput", "SetInput", "delete_", "swigregister", "swiginit",
          "_join", "WasProjectFileOpened", "RunPythonScript", "Mouselight", "Imaris", "SetMaxCacheSize",
          "SetMinCacheSize", "SetRAMLimit", "LibraryEntry", "VolumeLibrary", "MkDir", "Copy", "Permission",
          "AddArchive", "ResourcesSearchPath", "Write", "DumpSystemPaths")
ENTRIES = sorted(n for n in dir(_pyqvistor) if callable(getattr(_pyqvistor, n)) and not n.startswith("__")
                 and not any(word in n for word in UNSAFE))


class Boundary(unittest.TestCase):
    @SETTINGS
    @given(arrays(), st.booleans())
    def test_arrays_convert_or_are_refused(self, array, with_channels):
        try:
            raster = q.GetRasterFromNumpyArray(array)
        except (TypeError, ValueError):
            return
        self.assertTrue(raster.Valid())
        if array.ndim == 4 and array.shape[3] > 1 and not with_channels:
            # An array without the channel axis holds one channel only.
            with self.assertRaises(ValueError):
                q.GetRasterAsNumpyArray(raster, with_channels)
            return
        back = q.GetRasterAsNumpyArray(raster, with_channels)
        with np.errstate(over="ignore"):  # wide floats narrow to 32 bits, as the engine narrows them
            expected = array.astype(back.dtype) if array.dtype.kind == "f" else array
        if array.ndim == 3 and with_channels:
            expected = expected[..., np.newaxis]
        if array.ndim == 4 and not with_channels:
            expected = expected[..., 0]
        np.testing.assert_array_equal(back, expected)

    @SETTINGS
    @given(st.sampled_from(ENTRIES), st.lists(values(), max_size=4))
    def test_entries_raise_only_python_exceptions(self, entry, arguments):
        made = Made()
        try:
            getattr(_pyqvistor, entry)(*[made.resolve(a) for a in arguments])
        except PYTHON_ERRORS:
            pass

    @SETTINGS
    @given(st.lists(st.integers(-3, 9), min_size=6, max_size=6), st.sampled_from(["Crop", "Clear", "Resize",
                                                                                  "DownSample2X", "Place"]))
    def test_raster_geometry_with_any_box(self, numbers, member):
        raster = q.GetRasterFromNumpyArray(np.arange(60, dtype=np.uint16).reshape(3, 4, 5))
        position, size = q.ivec3(*numbers[:3]), q.ivec3(*numbers[3:])
        calls = {
            "Crop": lambda: raster.Crop(position, size),
            "Clear": lambda: raster.Clear(position, size),
            "Resize": lambda: raster.Resize(size),
            "DownSample2X": lambda: raster.DownSample2X(size),
            "Place": lambda: raster.Place(q.GetRasterFromNumpyArray(np.ones((2, 2, 2), np.uint16)), position),
        }
        try:
            calls[member]()
        except PYTHON_ERRORS:
            pass
        self.assertEqual(raster.GetSize().x, 5)

    @SETTINGS
    @given(st.lists(st.one_of(st.integers(-2 ** 40, 2 ** 40), st.text(max_size=3), st.none()), max_size=5),
           st.one_of(st.integers(-8, 8), st.slices(6)), st.one_of(st.integers(-8, 8), st.text(max_size=2)))
    def test_list_operations(self, items, index, value):
        try:
            values = q.IntList(items)
        except (TypeError, OverflowError):
            self.assertFalse(all(isinstance(i, int) and -2 ** 31 <= i < 2 ** 31 for i in items))
            return
        self.assertEqual(list(values), items)
        expected = list(items)
        for operation in (lambda v: v[index], lambda v: v.__setitem__(index, [value] if isinstance(index, slice)
                                                                            else value),
                          lambda v: v.__delitem__(index), lambda v: v.pop()):
            try:
                got = operation(values)
                wanted = operation(expected)
            except PYTHON_ERRORS:
                continue
            if isinstance(got, q.IntList):
                got = list(got)
            self.assertEqual(got, wanted)
            self.assertEqual(list(values), expected)

    @SETTINGS
    @given(st.floats(allow_nan=True, allow_infinity=True), st.integers(-2 ** 64, 2 ** 64))
    def test_numbers_in_range_or_refused(self, number, integer):
        try:
            v = q.vec3(number, 0, 0)
            self.assertTrue(math.isnan(v.x) or math.isinf(number) or abs(v.x - number) <= abs(number) * 1e-6 + 1e-38)
        except OverflowError:
            self.assertGreater(abs(number), 3.4e38)
        try:
            self.assertEqual(q.ivec3(integer, 0, 0).x, integer)
        except OverflowError:
            self.assertFalse(-2 ** 31 <= integer < 2 ** 31)


if __name__ == "__main__":
    os.chdir(tempfile.mkdtemp(prefix="pyqvistor-hypothesis-"))
    unittest.main(verbosity=2)
