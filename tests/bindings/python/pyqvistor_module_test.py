"""The module's interface as scripts see it: its entries and constants (a golden list), the
proxies, the container conversions, declared bases, ownership of borrowed results, closed
projects, scan-line bounds, the interpreter lock around long engine work, conversions joined at
exit, and the installed package.

Run with build/python on PYTHONPATH; QVISTOR_APP names the host program (it writes the TIFF
series) and QVISTOR_BUILD the build folder (for the install test)."""
import gc
import glob
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import weakref

import numpy as np

import _pyqvistor
import pyqvistor as q

HERE = os.path.dirname(os.path.abspath(__file__))
APP = os.environ.get("QVISTOR_APP", "")
BUILD = os.environ.get("QVISTOR_BUILD", "")


def run_alone(script, env=None, timeout=120):
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=timeout,
                          env=env)
    return done


def series(folder, width, height, depth):
    """A TIFF series written by the host program's sample generator."""
    subprocess.run([APP, "generate-sample", folder, str(width), str(height), str(depth)], check=True,
                   capture_output=True)
    return sorted(glob.glob(os.path.join(folder, "*.tif")))


class Interface(unittest.TestCase):
    def test_dir_is_the_golden_list(self):
        with open(os.path.join(HERE, "pyqvistor_dir.txt")) as f:
            golden = f.read().split()
        names = [n for n in dir(_pyqvistor) if not (n.startswith("__") and n.endswith("__"))]
        self.assertEqual(sorted(names), sorted(golden))
        self.assertNotIn("PointerObject", names)

    def test_constants(self):
        # (name, value) per group: the first, one inside and the last, and the odd values.
        cases = [
            ("TYPE_AE", 0), ("TYPE_SQ", 18), ("TYPE_Implicit", 27),
            ("DirectoryDescription_Invalid", 0), ("DirectoryDescription_TIFF", 3), ("DirectoryDescription_Null", 12),
            ("LibraryEntry_DENSE", 0), ("LibraryEntry_SPARSE", 1), ("MAX_KEY", 1024),
            ("UINT8", 0), ("FLOAT", 4), ("SingleChannel", 1), ("FourChannels", 4),
            ("IO_VERSION", 2), ("IO_VERSION_MASK", 0xFFFF), ("IO_FLAGS_MASK", 0x7FFF0000),
            ("IO_MAGIC_INT_MASK", 0x5EDA8A6D),
            ("PS_INVALID", 0), ("PS_CONVERTING", 3), ("PS_VALID", 5),
            ("CoordinateFrame_BottomLeft", 1), ("CoordinateFrame_PhysicalUnits", 1),
            ("Raster_R8", 0), ("Raster_RGB8", 6), ("Raster_RF", 12), ("Raster_RGBAHF", 19),
            ("IFile_FILE_READ", 0), ("IFile_FILE_APPEND_UPDATE", 6),
            ("Location_Resources", 0), ("Location_Temp", 8), ("Location_UserMusic", 10),
            ("SHARED_PTR_DISOWN", 0),
        ]
        for name, value in cases:
            with self.subTest(name=name):
                self.assertEqual(getattr(_pyqvistor, name), value)
        self.assertEqual(_pyqvistor.IO_MAGIC_INT.to_bytes(4, "little"), b"qvis")
        self.assertEqual(_pyqvistor.IO_INDEX_TABLE_DONE.to_bytes(4, "little"), b"INDX")
        constants = [n for n in dir(_pyqvistor) if isinstance(getattr(_pyqvistor, n), int)]
        self.assertEqual(len(constants), 108)

    def test_utf8_text_and_surrogate_escapes(self):
        # A path holding a byte that is not UTF-8 comes back with a surrogate escape.
        text = q.path(b"caf\xe9".decode("utf-8", "surrogateescape")).string()
        self.assertEqual(text.encode("utf-8", "surrogateescape"), b"caf\xe9")
        self.assertEqual(q.path("été/x.tif").filename().string(), "x.tif")


class Containers(unittest.TestCase):
    def test_conversions_into_engine_containers(self):
        # (what is given, is it accepted) for the list argument of IReader_SetIncludedChannels
        # (an IntList) and the map argument of StringIntMap's copy constructor.
        provider = q.DataProvider()
        for given, accepted in [([0, 2], True), ((1,), True), (q.IntList([3]), True), ([], True),
                                (["0"], False), ([1.5], False), ("12", False), ([2 ** 31], False)]:
            with self.subTest(given=given):
                if accepted:
                    provider.SetIncludedChannels(given)
                else:
                    with self.assertRaises((TypeError, OverflowError)):
                        provider.SetIncludedChannels(given)
        for given, accepted in [({"b": 2, "a": 1}, True), (q.StringIntMap({"x": 1}), True),
                                ({1: 2}, False), ({"a": "b"}, False), ([("a", 1)], False)]:
            with self.subTest(given=given):
                if accepted:
                    self.assertEqual(dict(q.StringIntMap(given).asdict()), dict(given.asdict() if
                                     isinstance(given, q.StringIntMap) else given))
                else:
                    with self.assertRaises(TypeError):
                        q.StringIntMap(given)

    def test_sequence_behaviour(self):
        values = q.IntList([5, 6, 7, 8])
        self.assertEqual(values[-1], 8)
        self.assertEqual(list(values[1:3]), [6, 7])
        self.assertEqual(list(values[::-2]), [8, 6])
        values[::2] = [0, 0]
        self.assertEqual(list(values), [0, 6, 0, 8])
        del values[1]
        self.assertEqual(list(values), [0, 0, 8])
        self.assertEqual(values.pop(), 8)
        values.append(9)
        self.assertEqual((len(values), values.front(), values.back()), (3, 0, 9))
        it = values.begin()
        values.insert(it, 4)
        self.assertEqual(list(values), [4, 0, 0, 9])
        errors = [
            (IndexError, lambda: values[4]),
            (IndexError, lambda: values[-5]),
            (ValueError, lambda: values[::0]),
            (ValueError, lambda: values.__setitem__(slice(None, None, 2), [1])),
            (IndexError, lambda: q.IntList().pop()),
            (IndexError, lambda: q.IntList().front()),
            (TypeError, lambda: q.ByteList([0, 256])),
            (OverflowError, lambda: q.ByteList().append(256)),
            (IndexError, lambda: q.StringIntMap({"a": 1})["b"]),
            (StopIteration, lambda: q.IntList().iterator().next()),
        ]
        for error, call in errors:
            with self.subTest(error=error.__name__):
                self.assertRaises(error, call)
        self.assertEqual(list(q.ByteList([0, 255])), [0, 255])

    def test_maps_pairs_and_iterators(self):
        colours = q.StringIntMap({"b": 2, "a": 1, "B": 3})
        self.assertEqual(list(colours), ["B", "a", "b"])  # byte-wise order
        self.assertIs(type(colours.asdict()), dict)
        self.assertEqual(colours.items(), [("B", 3), ("a", 1), ("b", 2)])
        sizes = q.StringIntPairMap({"mesh": (3, 4)})
        self.assertEqual(sizes["mesh"], (3, 4))
        pair = q.IntPair(3, 4)
        self.assertEqual((pair.first, pair.second), (3, 4))
        self.assertEqual(q.IntPair((5, 6)).second, 6)
        it = q.IntList([1, 2, 3]).begin()
        end = it + 3
        self.assertEqual(it.distance(end), 3)
        self.assertEqual([v for v in q.IntList([1, 2, 3])], [1, 2, 3])
        self.assertEqual(list(q.StringList(["x", "y"])), ["x", "y"])

    def test_element_keeps_its_list_alive(self):
        entries = q.VolumeLibraryList([q.LibraryEntry(), q.LibraryEntry()])
        alive = weakref.ref(entries)
        first = entries[0]
        first.name = "kept"
        del entries
        gc.collect()
        self.assertIsNotNone(alive(), "the list went while its element lives")
        _ = [bytearray(4096) for _ in range(200)]
        self.assertEqual(first.name, "kept")
        corners = q.Vec4List([q.vec4(1, 2, 3, 4)])
        corner = corners[0]
        del corners
        gc.collect()
        self.assertEqual((corner.x, corner.w), (1.0, 4.0))
        del first
        gc.collect()
        self.assertIsNone(alive(), "the list outlived its last element")
        # An entry read from the library is a copy: its members are plain values.
        self.assertIsInstance(q.VolumeLibrary().GetEntry("no such project").voxelSize, str)


class Classes(unittest.TestCase):
    def test_declared_bases(self):
        reader = q.TIFFReader()
        self.assertEqual(_pyqvistor.IReader_GetFrameCount(reader), reader.GetFrameCount())
        with self.assertRaises(TypeError):
            _pyqvistor.IReader_GetFrameCount(q.Raster())
        # Filters take shared readers, which only the engine makes.
        with self.assertRaises(TypeError):
            q.ColorInverse(reader)
        provider = q.DataProvider()
        inverse = q.ColorInverse(provider.GetReader())
        self.assertIsInstance(inverse, q.Operator)
        self.assertIsInstance(inverse, q.IReader)

    def test_comparator_orders_x_then_y_then_z(self):
        order = q.comparator()
        for a, b, before in [((1, 2, 3), (1, 2, 3), False), ((0, 9, 9), (1, 0, 0), True),
                             ((1, 0, 9), (1, 1, 0), True), ((1, 1, 0), (1, 1, 1), True), ((2, 0, 0), (1, 9, 9), False)]:
            with self.subTest(a=a, b=b):
                self.assertEqual(order(q.ivec3(*a), q.ivec3(*b)), before)

    def test_fixed_results(self):
        q.BoostInit()
        project = q.CreateTestProject()
        self.assertEqual(project.GetStatus(), q.PS_INVALID)
        self.assertEqual(q.GetExpectedQvistorPythonPackageVersion(), 0.0)
        empty = q.SLIC(q.Raster(), q.Raster(), q.vec3(1, 1, 1), 1.0, 2)
        self.assertFalse(empty.Valid())

    def test_a_path_that_opens_no_project_raises_its_reason(self):
        home = os.environ.get("QVISTOR_HOME") or tempfile.gettempdir()
        os.makedirs(home, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=home) as folder:
            notes = os.path.join(folder, "notes.txt")
            with open(notes, "w") as f:
                f.write("not a project\n")
            missing = os.path.join(folder, "missing")
            cases = [(q.OpenProject, missing, FileNotFoundError, "does not exist"),
                     (q.OpenProject, notes, RuntimeError, "is not a project"),
                     (q.OpenMouselight, missing + ".json", FileNotFoundError, "does not exist")]
            for entry, path, kind, words in cases:
                with self.subTest(entry=entry.__name__, path=os.path.basename(path)):
                    with self.assertRaisesRegex(kind, words) as raised:
                        entry(q.path(path))
                    self.assertIn(path, str(raised.exception))

    def test_closed_project_raises(self):
        project = q.CreateTestProject()
        project.Close()
        project.Close()  # closing again is allowed
        for member, args in [("GetStatus", ()), ("GetBlockSize", ()), ("Wait", ()), ("GetBlockSynchronous", (0, 0)),
                             ("ExportCountJSON", ("default", "/nonexistent/x.json")), ("GetLabels", ("default",))]:
            with self.subTest(member=member):
                with self.assertRaisesRegex(ValueError, "the project is closed"):
                    getattr(project, member)(*args)

    def test_numpy_views_share_the_engine_buffer(self):
        # Odd widths pad the rows: the view steps over the padding.
        for dtype, channels in [(np.uint8, 1), (np.uint16, 3), (np.float32, 2), (np.float16, 4)]:
            with self.subTest(dtype=np.dtype(dtype).name, channels=channels):
                array = (np.arange(2 * 3 * 5 * channels) % 200).astype(dtype).reshape(2, 3, 5, channels)
                raster = q.GetRasterFromNumpyArray(array if channels > 1 else array[..., 0])
                view = np.asarray(raster)
                np.testing.assert_array_equal(view, array)
                self.assertFalse(view.flags.writeable)
                self.assertTrue(np.shares_memory(view, np.asarray(raster)))
                self.assertFalse(np.shares_memory(view, q.GetRasterAsNumpyArray(raster)))
                del raster
                gc.collect()
                np.testing.assert_array_equal(view, array)
        with self.assertRaises(ValueError):
            np.asarray(q.Raster())

    def test_scan_lines_inside_the_raster_only(self):
        raster = q.GetRasterFromNumpyArray(np.zeros((3, 4, 5), np.uint16))
        self.assertIsNotNone(raster.GetScanLinePtr(3, 2))
        self.assertIsNotNone(raster.GetScanLinePtr(0, 0, False))
        for y, z in [(4, 0), (0, 3), (-1, 0), (0, -1), (2 ** 30, 0)]:
            with self.subTest(y=y, z=z):
                with self.assertRaises(IndexError):
                    raster.GetScanLinePtr(y, z)
        with self.assertRaises(IndexError):
            q.Raster().GetScanLinePtr(0, 0)


@unittest.skipUnless(APP, "QVISTOR_APP names the host program")
class Conversion(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="pyqvistor-")

    def test_other_threads_run_while_the_engine_converts(self):
        files = series(os.path.join(self.work, "series"), 384, 384, 96)
        project = q.CreateProject(q.path(self.work), "locked")
        driver = q.ConversionDriver()
        driver.SetInput(q.OpenTIFFs(files, False))
        driver.SetOutput(project)
        beats = []
        stop = threading.Event()

        def beat():
            while not stop.is_set():
                beats.append(time.monotonic())

        other = threading.Thread(target=beat)
        other.start()
        started = time.monotonic()
        driver.Start()
        ended = time.monotonic()
        stop.set()
        other.join()
        self.assertFalse(driver.HasFailed(), driver.GetFailure())
        during = [t for t in beats if started < t < ended]
        # The other thread ran through the conversion, not only at its ends.
        self.assertGreater(len(during), 100)
        self.assertGreater(max(during) - min(during), 0.5 * (ended - started))
        project.Close()

    def test_lists_and_sequences_give_the_same_files(self):
        files = series(os.path.join(self.work, "series"), 32, 24, 5)
        for given in (files, tuple(files), q.StringList(files)):
            with self.subTest(kind=type(given).__name__):
                size = q.OpenTIFFs(given, False).GetSize()
                self.assertEqual((size.x, size.y, size.z), (32, 24, 5))
        project = q.CreateProject(q.path(self.work), "maps")
        colours = project.GetMeshColors(project.GetCurrentExperiment())
        self.assertIsInstance(colours, q.StringIntMap)
        self.assertEqual(colours.asdict(), {})
        self.assertIsInstance(project.GetMeshIOItemizedProgress(), q.IntPair)
        project.Close()

    def test_a_close_that_cannot_archive_the_metadata_says_why_and_loses_nothing(self):
        files = series(os.path.join(self.work, "series"), 32, 24, 5)
        subprocess.run([APP, "create-project", files[0], self.work, "full"], check=True, capture_output=True,
                       timeout=120)
        folder = os.path.join(self.work, "full")
        project = q.OpenProject(q.path(folder))
        self.assertTrue(project.CreateLabel(project.GetCurrentExperiment(), "kept"))
        # A file size limit stands in for a full disk: it holds for root too.
        old_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        old_handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, old_limit[1]))
        try:
            with self.assertRaisesRegex(OSError, "The metadata of .*/full/full.qvm was not archived: .*File too large; "
                                                 "it stays in .*full_meta-"):
                project.Close()
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, old_limit)
            signal.signal(signal.SIGXFSZ, old_handler)
        again = q.OpenProject(q.path(folder))
        self.assertEqual(list(again.GetLabels(again.GetCurrentExperiment())), ["kept"])
        again.Close()

    def test_conversion_left_running_is_joined_at_exit(self):
        files = series(os.path.join(self.work, "series"), 256, 256, 64)
        folder = os.path.join(self.work, "left")
        # The script starts the conversion from a daemon thread that keeps the driver and
        # never ends, then exits at once.
        script = (
            "import threading, pyqvistor as q\n"
            "files = %r\n"
            "def run():\n"
            "    project = q.CreateProject(q.path(%r), 'left')\n"
            "    driver = q.ConversionDriver()\n"
            "    driver.SetInput(q.OpenTIFFs(files, False))\n"
            "    driver.SetOutput(project)\n"
            "    driver.StartAsynchronous()\n"
            "    started.set()\n"
            "    threading.Event().wait()\n"
            "started = threading.Event()\n"
            "threading.Thread(target=run, daemon=True).start()\n"
            "started.wait()\n"
            "print('leaving')\n"
        ) % (files, folder)
        done = run_alone(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("leaving", done.stdout)
        project = os.path.join(folder, "left")
        check = run_alone("import pyqvistor as q\nprint(q.OpenProject(q.path(%r)).GetStatus())\n" % project)
        self.assertEqual(check.stdout.strip(), str(q.PS_VALID), check.stderr)


# Scripts that write a project through a driver and let go of the two in different orders.
# Each ends by printing "ok"; the project must then reopen with all its voxels.
_HOLD_PROLOGUE = (
    "import sys, threading, pyqvistor as q\n"
    "files, folder = sys.argv[1].split('|'), sys.argv[2]\n"
    "def convert():\n"
    "    project = q.CreateProject(q.path(folder), 'held')\n"
    "    driver = q.ConversionDriver()\n"
    "    driver.SetInput(q.OpenTIFFs(files, False))\n"
    "    driver.SetOutput(project)\n"
    "    driver.Start()\n"
    "    assert not driver.HasFailed(), driver.GetFailure()\n"
    "    return project, driver\n"
)
_HOLD_CASES = [
    # (case, body)
    ("close, then drop the driver", "p, d = convert()\np.Close()\ndel d\n"),
    ("close, keep the driver to the end", "p, d = convert()\np.Close()\n"),
    ("close, the driver copied", "p, d = convert()\nc = q.ConversionDriver(d)\ndel d\np.Close()\n"),
    ("drop the project unclosed, keep the driver", "p, d = convert()\ndel p\n"),
    ("close, a thread that never ends keeps both",
     "kept = []\nready = threading.Event()\n"
     "def hold():\n    kept.extend(convert())\n    kept[0].Close()\n    ready.set()\n    threading.Event().wait()\n"
     "threading.Thread(target=hold, daemon=True).start()\nready.wait()\n"),
    ("never closed, a thread that never ends keeps only the driver",
     "ready = threading.Event()\n"
     "def hold():\n    d = convert()[1]\n    ready.set()\n    threading.Event().wait()\n"
     "threading.Thread(target=hold, daemon=True).start()\nready.wait()\n"),
    ("close, reopen while the driver lives, metadata kept",
     "p, d = convert()\np.SetCitation('cite me')\np.Close()\nr = q.OpenProject(q.path(folder + '/held'))\n"
     "assert r.GetStatus() == q.PS_VALID and r.GetCitation() == 'cite me', r.GetStatus()\nr.Close()\n"),
    ("a held metadata accessor after close", "p, d = convert()\ndb = p.GetDBAccessor()\np.Close()\ndb.GetDirectories()\n"),
]


@unittest.skipUnless(APP, "QVISTOR_APP names the host program")
class ClosingHeldProjects(unittest.TestCase):
    """Close finishes a project's files whoever else holds it; a project still being written is
    not closed under the writer, and a closed one is not written again."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pyqvistor-held-")
        cls.files = series(os.path.join(cls.work, "series"), 40, 24, 6)
        source = q.OpenTIFFs(cls.files, False)
        planes = [source.ReadBlock(q.ivec3(0, 0, z), q.ivec3(40, 24, 1), 0) for z in range(6)]
        cls.volume = np.concatenate([np.asarray(p)[..., :40, 0] for p in planes])

    def assert_reopens_whole(self, folder):
        project = q.OpenProject(q.path(os.path.join(folder, "held")))
        self.assertEqual(project.GetStatus(), q.PS_VALID)
        block = np.asarray(project.GetBlockSynchronous(0, 0))[..., 0]
        np.testing.assert_array_equal(block[:6, :24, :40], self.volume)
        project.Close()

    def test_every_order_of_letting_go_keeps_the_project(self):
        for n, (case, body) in enumerate(_HOLD_CASES):
            with self.subTest(case=case):
                folder = os.path.join(self.work, "case%d" % n)
                script = _HOLD_PROLOGUE + body + "print('ok')\n"
                done = subprocess.run([sys.executable, "-c", script, "|".join(self.files), folder],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual((done.returncode, done.stdout.strip()), (0, "ok"), done.stderr)
                self.assertTrue(os.path.exists(os.path.join(folder, "held", "held.qvm")))
                self.assert_reopens_whole(folder)

    def test_no_close_under_a_running_conversion_and_no_run_after_close(self):
        big = series(os.path.join(self.work, "big"), 384, 384, 96)
        folder = os.path.join(self.work, "running")
        project = q.CreateProject(q.path(folder), "held")
        driver = q.ConversionDriver()
        driver.SetInput(q.OpenTIFFs(big, False))
        driver.SetOutput(project)
        driver.StartAsynchronous()
        with self.assertRaisesRegex(RuntimeError, "still being converted"):
            project.Close()
        driver.Wait()
        self.assertFalse(driver.HasFailed(), driver.GetFailure())
        self.assertEqual(project.GetStatus(), q.PS_CONVERSION_DONE)  # still open after the refusal
        project.Close()
        project.Close()  # closing twice is harmless
        container = os.path.join(folder, "held", "held.qvg")
        size = os.path.getsize(container)
        for run in (driver.Start, driver.StartAsynchronous, driver.AddTimepoint):
            with self.subTest(run=run.__name__):
                with self.assertRaisesRegex(ValueError, "output project is closed"):
                    run()
        self.assertEqual(os.path.getsize(container), size)
        del driver
        reopened = q.OpenProject(q.path(os.path.join(folder, "held")))
        self.assertEqual(reopened.GetStatus(), q.PS_VALID)
        reopened.Close()

    def test_closing_while_other_threads_read_waits_for_them(self):
        # Readers release the interpreter lock inside each read; a Close from another thread
        # used to free the project under them now and then (a crash in about one run in eight).
        folder = os.path.join(self.work, "raced")
        big = series(os.path.join(self.work, "raced-series"), 256, 256, 64)
        project = q.CreateProject(q.path(folder), "held")
        driver = q.ConversionDriver()
        driver.SetInput(q.OpenTIFFs(big, False))
        driver.SetOutput(project)
        driver.Start()
        self.assertFalse(driver.HasFailed(), driver.GetFailure())
        del driver
        project.Close()
        script = (
            "import random, sys, threading, time, pyqvistor as q\n"
            "project = q.OpenProject(q.path(sys.argv[1]))\n"
            "ends, started = [], threading.Barrier(4)\n"
            "def read(k):\n"
            "    started.wait()\n"
            "    try:\n"
            "        for n in range(10 ** 6):\n"
            "            project.GetBlockSynchronous(0, (n + k) % 8)\n"
            "            project.GetFrameCount()\n"
            "        ends.append('never closed')\n"
            "    except ValueError as e:\n"
            "        ends.append(str(e))\n"
            "readers = [threading.Thread(target=read, args=(k,)) for k in range(3)]\n"
            "[t.start() for t in readers]\n"
            "started.wait()\n"
            "time.sleep(random.uniform(0.0, 0.03))\n"
            "project.Close()\n"
            "[t.join() for t in readers]\n"
            "print(sorted(set(e.split(': ')[-1] for e in ends)))\n"
        )
        for run in range(12):
            with self.subTest(run=run):
                done = subprocess.run([sys.executable, "-c", script, os.path.join(folder, "held")],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual((done.returncode, done.stdout.strip()), (0, "['the project is closed']"),
                                 done.stderr[-2000:])
        reopened = q.OpenProject(q.path(os.path.join(folder, "held")))
        self.assertEqual(reopened.GetStatus(), q.PS_VALID)
        reopened.Close()


@unittest.skipUnless(BUILD, "QVISTOR_BUILD names the build folder")
class Installed(unittest.TestCase):
    def test_package_runs_from_its_own_folder(self):
        stage = tempfile.mkdtemp(prefix="pyqvistor-install-")
        done = subprocess.run(["cmake", "--install", BUILD, "--component", "python"], capture_output=True,
                              text=True, env=dict(os.environ, DESTDIR=stage))
        self.assertEqual(done.returncode, 0, done.stderr)
        packages = glob.glob(os.path.join(stage, "**", "pyqvistor", "__init__.py"), recursive=True)
        self.assertEqual(len(packages), 1)
        package = os.path.dirname(packages[0])
        env = dict(os.environ, PYTHONPATH=os.path.dirname(package))
        script = (
            "import numpy, pyqvistor\n"
            "r = pyqvistor.GetRasterFromNumpyArray(numpy.ones((2, 3, 4), numpy.uint8))\n"
            "assert r.GetSize().x == 4\n"
            "print('\\n'.join(sorted({l.split()[-1] for l in open('/proc/self/maps') if 'libqvistor.so' in l})))\n"
        )
        ran = run_alone(script, env=env)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        mapped = ran.stdout.split()
        # The engine library beside the module (RUNPATH $ORIGIN), not the build's.
        self.assertEqual(len(mapped), 1, mapped)
        self.assertEqual(os.path.dirname(mapped[0]), os.path.realpath(package))


if __name__ == "__main__":
    unittest.main(verbosity=2)
