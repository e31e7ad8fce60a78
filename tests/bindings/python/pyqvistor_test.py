"""A plain Python process imports the engine's extension module `_pyqvistor` and uses the Python
bridge through it: rasters to and from numpy arrays, the placeholders, the program's Python
folder, and argument errors raised as Python exceptions.

Run with the folder of `_pyqvistor.abi3.so` on PYTHONPATH."""
import gc
import os
import subprocess
import sys
import unittest

import numpy as np

import _pyqvistor as q


def raster_from(array):
    return q.GetRasterFromNumpyArray(array)


def size_of(raster):
    v = q.Raster_GetSize(raster)
    return (q.ivec3_x_get(v), q.ivec3_y_get(v), q.ivec3_z_get(v))


class Import(unittest.TestCase):
    def run_alone(self, script):
        """The script's output in a python3 process of its own."""
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip()

    def test_import_is_once_and_leaves_numpy_alone(self):
        script = (
            "import sys, importlib, _pyqvistor\n"
            "assert 'numpy' not in sys.modules, 'numpy imported at initialisation'\n"
            "assert importlib.import_module('_pyqvistor') is _pyqvistor\n"
            "assert _pyqvistor.Raster_R8 == 0 and _pyqvistor.Raster_RGB8 == 6 and _pyqvistor.Raster_RGBAHF == 19\n"
            "print('ok')\n"
        )
        self.assertEqual(self.run_alone(script), "ok")

    def test_conversions_use_this_interpreter(self):
        # This interpreter is Python already: the bridge must map no libpython of its own.
        script = (
            "import numpy, _pyqvistor as q\n"
            "r = q.GetRasterFromNumpyArray(numpy.ones((2, 2, 2), numpy.uint8))\n"
            "assert int(q.GetRasterAsNumpyArray(r).sum()) == 8\n"
            "print(sorted({l.split()[-1] for l in open('/proc/self/maps') if 'libpython' in l}))\n"
        )
        mapped = self.run_alone(script)
        linked = subprocess.run(["ldd", sys.executable], capture_output=True, text=True).stdout
        if "libpython" not in linked:
            self.assertEqual(mapped, "[]")


class Conversions(unittest.TestCase):
    def test_arrays_cross_both_ways(self):
        # dtype, channels, raster format; odd widths make padded scan lines in the raster.
        cases = [
            (np.uint8, 3, q.Raster_RGB8),
            (np.uint8, 1, q.Raster_R8),
            (np.uint16, 1, q.Raster_R16),
            (np.uint16, 4, q.Raster_RGBA16),
            (np.uint32, 1, q.Raster_R32),
            (np.float32, 2, q.Raster_RGF),
            (np.float16, 4, q.Raster_RGBAHF),
        ]
        rng = np.random.default_rng(7)
        for dtype, channels, expected in cases:
            for shape in [(3, 5, 7), (1, 2, 1), (2, 3, 6)]:
                with self.subTest(dtype=np.dtype(dtype).name, channels=channels, shape=shape):
                    full = shape + (channels,)
                    array = (rng.random(full) * 200).astype(dtype)
                    given = array if channels > 1 else array[..., 0]
                    raster = raster_from(given)
                    self.assertTrue(q.Raster_Valid(raster))
                    self.assertEqual(q.Raster_GetDataType(raster), expected)
                    self.assertEqual(size_of(raster), (shape[2], shape[1], shape[0]))
                    back = q.GetRasterAsNumpyArray(raster)
                    self.assertEqual(back.dtype, np.dtype(dtype))
                    self.assertEqual(back.shape, full)
                    np.testing.assert_array_equal(back, array)
                    if channels == 1:
                        np.testing.assert_array_equal(q.GetRasterAsNumpyArray(raster, False), given)

    def test_empty_raster_shapes(self):
        raster = q.Raster_ConstructEmpty(q.Raster_RGB8, q.new_ivec3(4, 2, 1))
        with_axis = q.GetRasterAsNumpyArray(raster)
        self.assertEqual((with_axis.shape, with_axis.dtype), ((1, 2, 4, 3), np.dtype(np.uint8)))
        self.assertFalse(with_axis.any())
        copy = q.Raster_ConstructEmpty(raster)
        self.assertEqual(size_of(copy), (4, 2, 1))

    def test_several_channels_need_the_channel_axis(self):
        # An array of (z, y, x) holds one sample a voxel: a raster of several channels is
        # refused, naming why, instead of filled with the first x * y * z interleaved samples.
        for kind, channels in ((q.Raster_RG8, 2), (q.Raster_RGB16, 3), (q.Raster_RGBAF, 4), (q.Raster_RGHF, 2)):
            with self.subTest(kind=kind):
                raster = q.Raster_ConstructEmpty(kind, q.new_ivec3(5, 3, 2))
                with self.assertRaisesRegex(ValueError, "has %d channels.*channel axis" % channels):
                    q.GetRasterAsNumpyArray(raster, False)
                self.assertEqual(q.GetRasterAsNumpyArray(raster).shape, (2, 3, 5, channels))
                self.assertEqual(q.GetRasterAsNumpyArray(raster, True).shape, (2, 3, 5, channels))
        # The layout with the axis, voxel for voxel, and one channel of it without the axis.
        array = np.arange(2 * 3 * 5 * 3, dtype=np.uint16).reshape(2, 3, 5, 3)
        raster = raster_from(array)
        np.testing.assert_array_equal(q.GetRasterAsNumpyArray(raster), array)
        np.testing.assert_array_equal(q.GetRasterAsNumpyArray(q.Raster_ExtractChannel(raster, 1), False),
                                      array[..., 1])

    def test_arrays_are_copies_that_outlive_the_raster(self):
        array = np.arange(24, dtype=np.uint16).reshape(2, 3, 4)
        raster = raster_from(array)
        first = q.GetRasterAsNumpyArray(raster, False)
        first[:] = 9
        np.testing.assert_array_equal(q.GetRasterAsNumpyArray(raster, False), array)
        kept = q.GetRasterAsNumpyArray(raster, False)
        q.delete_Raster(raster)
        del raster
        gc.collect()
        np.testing.assert_array_equal(kept, array)

    def test_views_and_wide_floats_arrive_as_rows(self):
        base = np.arange(2 * 4 * 6, dtype=np.float64).reshape(2, 4, 6)
        view = base[:, ::2, 1::2]
        raster = raster_from(view)
        self.assertEqual(q.Raster_GetDataType(raster), q.Raster_RF)
        np.testing.assert_array_equal(q.GetRasterAsNumpyArray(raster, False), view.astype(np.float32))


class Placeholders(unittest.TestCase):
    def test_fixed_results(self):
        self.assertEqual(q.RunPythonScript("print(1)", ["a", "b"]), "")
        self.assertEqual(q.RunPythonScript("", ()), "")
        self.assertEqual(q.GetPackageVersionString("numpy"), "")
        self.assertEqual(q.GetExpectedQvistorPythonPackageVersion(), 0.0)
        image = raster_from(np.ones((2, 2, 2), np.uint8))
        empty = q.SLIC(image, image, q.new_vec3(1, 1, 2.5), 10.0, 100)
        self.assertFalse(q.Raster_Valid(empty))
        self.assertEqual(size_of(empty), (0, 0, 0))

    def test_python_folder_is_appended(self):
        before = list(sys.path)
        q.InitSkimage()
        self.assertEqual(sys.path[:-1], before)
        self.assertEqual(os.path.basename(sys.path[-1]), "python")


class BadArguments(unittest.TestCase):
    def test_errors_are_exceptions(self):
        raster = raster_from(np.zeros((1, 2, 3), np.uint8))
        vector = q.new_ivec3(1, 2, 3)
        unknown = q.Raster_ConstructEmpty(99, vector)
        gone = q.new_Raster()
        q.delete_Raster(gone)
        cases = [
            (TypeError, q.GetRasterFromNumpyArray, ("not an array",)),
            (TypeError, q.GetRasterFromNumpyArray, ([[[1]]],)),
            (ValueError, q.GetRasterFromNumpyArray, (np.zeros((2, 2, 2), np.int64),)),
            (ValueError, q.GetRasterFromNumpyArray, (np.zeros((2, 2, 2), np.complex64),)),
            (ValueError, q.GetRasterFromNumpyArray, (np.zeros((2, 2, 2, 5), np.uint8),)),
            (ValueError, q.GetRasterFromNumpyArray, (np.zeros((2, 2), np.uint8),)),
            (ValueError, q.GetRasterFromNumpyArray, (np.zeros((0, 2, 2), np.uint8),)),
            (TypeError, q.GetRasterAsNumpyArray, ()),
            (TypeError, q.GetRasterAsNumpyArray, (raster, True, 3)),
            (TypeError, q.GetRasterAsNumpyArray, (vector,)),
            (TypeError, q.GetRasterAsNumpyArray, (raster, 1)),
            (TypeError, q.GetRasterAsNumpyArray, (object(),)),
            (ValueError, q.GetRasterAsNumpyArray, (None,)),
            (ValueError, q.GetRasterAsNumpyArray, (gone,)),
            (RuntimeError, q.GetRasterAsNumpyArray, (unknown,)),
            (ValueError, q.delete_Raster, (gone,)),
            (TypeError, q.Raster_GetSize, (vector,)),
            (TypeError, q.Raster_ConstructEmpty, ()),
            (TypeError, q.Raster_ConstructEmpty, (q.Raster_R8, raster)),
            (OverflowError, q.Raster_ConstructEmpty, (2 ** 40, vector)),
            (TypeError, q.new_ivec3, (1, 2)),
            (TypeError, q.new_ivec3, ("1", 2, 3)),
            (TypeError, q.new_ivec3, (1.5, 2, 3)),
            (OverflowError, q.new_ivec3, (1, 2, 2 ** 31)),
            (OverflowError, q.new_vec3, (1e39, 0, 0)),
            (TypeError, q.ivec3_x_set, (vector,)),
            (TypeError, q.ivec3_x_set, (raster, 1)),
            (TypeError, q.SLIC, (raster, raster, vector, 1.0, 1)),
            (OverflowError, q.SLIC, (raster, raster, q.new_vec3(1, 1, 1), 1e39, 1)),
            (TypeError, q.SLIC, (raster,)),
            (TypeError, q.RunPythonScript, ("x", "abc")),
            (TypeError, q.RunPythonScript, ("x", [1])),
            (TypeError, q.RunPythonScript, (1, [])),
            (TypeError, q.GetPackageVersionString, (None,)),
        ]
        for error, entry, args in cases:
            with self.subTest(entry=entry.__name__, args=repr(args)[:60]):
                with self.assertRaises(error):
                    entry(*args)
        self.assertIn("argument 1 of type 'Raster const &'", self.message(q.Raster_GetSize, vector))
        self.assertIn("Possible C/C++ prototypes", self.message(q.GetRasterAsNumpyArray))
        self.assertIn("not a numpy array", self.message(q.GetRasterFromNumpyArray, 3))
        self.assertIn("element type", self.message(q.GetRasterFromNumpyArray, np.zeros((1, 1, 1), np.int64)))

    def message(self, entry, *args):
        try:
            entry(*args)
        except Exception as e:  # noqa: BLE001 - the message is what is looked at
            return str(e)
        return ""

    def test_refused_sizes_give_invalid_rasters(self):
        for size in [(-1, 2, 2), (2 ** 31 - 1, 2 ** 31 - 1, 2 ** 31 - 1)]:
            with self.subTest(size=size):
                raster = q.Raster_ConstructEmpty(q.Raster_RGBAF, q.new_ivec3(*size))
                self.assertFalse(q.Raster_Valid(raster))

    def test_vector_members(self):
        v = q.new_vec3(1, 2.5, -3)
        q.vec3_y_set(v, 4)
        self.assertEqual((q.vec3_x_get(v), q.vec3_y_get(v), q.vec3_z_get(v)), (1.0, 4.0, -3.0))
        self.assertIn("glm::vec3 *", repr(v))


if __name__ == "__main__":
    unittest.main(verbosity=2)
