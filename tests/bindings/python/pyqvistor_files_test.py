"""The module's files and paths (the Boost names over the engine's paths, the file handle's
typed and packed reads and writes, the file system's look-ups), the containers' allocators and
key orders, and the project's members over meshes, tags, molecules, DVID fields, regions, live
settings and frames, with what they do on bad input.

Run with build/python on PYTHONPATH and QVISTOR_HOME set."""
import os
import shutil
import struct
import tempfile
import unittest

import pyqvistor as q


class Paths(unittest.TestCase):
    def test_boost_names(self):
        # (path, member, expected): where Boost and std::filesystem differ, Boost's answer.
        cases = [
            ("a/b/c.txt", "filename", "c.txt"), ("a/b/c.txt", "stem", "c"), ("a/b/c.txt", "extension", ".txt"),
            ("a/b/c.txt", "parent_path", "a/b"), ("a/b/c.txt", "branch_path", "a/b"),
            ("a/b/c.txt", "remove_leaf", "a/b"), ("a/b/c.txt", "relative_path", "a/b/c.txt"),
            ("/x/y", "root_path", "/"), ("/x/y", "root_directory", "/"), ("/x/y", "root_name", ""),
            ("/x/y", "relative_path", "x/y"), ("a/./b/../c", "normalize", "a/c"), ("a/b", "generic", "a/b"),
            ("a/b/", "filename", "."), ("a/b/", "leaf", "."), ("a/b/", "remove_leaf", "a/b"),
        ]
        for text, member, expected in cases:
            with self.subTest(path=text, member=member):
                self.assertEqual(getattr(q.path(text), member)().string(), expected)
        flags = [
            ("a/b/", "filename_is_dot", True), ("a/.", "filename_is_dot", True), ("a/b", "filename_is_dot", False),
            ("a/..", "filename_is_dot_dot", True), ("a/b", "filename_is_dot_dot", False),
            ("/x", "has_root_path", True), ("x", "has_root_path", False), ("/x", "has_root_directory", True),
            ("/x", "has_root_name", False), ("/", "has_relative_path", False), ("x", "has_parent_path", False),
            ("a/b/", "has_filename", True), ("a/b/", "has_leaf", True), ("x.tar", "has_stem", True),
            ("x", "has_extension", False), ("a/b", "has_branch_path", True), ("/x", "is_complete", True),
            ("x", "is_absolute", False), ("x", "is_relative", True), ("", "empty", True),
        ]
        for text, member, expected in flags:
            with self.subTest(path=text, member=member):
                self.assertIs(getattr(q.path(text), member)(), expected)


class Files(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="pyqvistor-files-")
        self.name = os.path.join(self.work, "values.bin")

    def tearDown(self):
        shutil.rmtree(self.work)

    def open(self, mode):
        return q.FileSystem.OpenFile(q.path(self.name), mode, q.Location_WorkingDir)

    def test_typed_values_round_trip(self):
        values = [("Byte", -5), ("Int", -70000), ("UInt", 4000000000), ("Int64", -2 ** 40), ("UInt64", 2 ** 63),
                  ("Int16", -300), ("UInt16", 65000), ("Float", 1.5), ("Double", 1e300), ("Bool", True)]
        out = self.open(q.IFile_FILE_WRITE)
        self.assertTrue(out.Valid())
        for kind, value in values:
            self.assertTrue(getattr(out, "Write" + kind)(value))
        packed = q.ByteList(list(range(200)) * 50)
        self.assertTrue(out.WriteCompressed(packed, len(packed)))
        out.Flush()
        del out
        back = self.open(q.IFile_FILE_READ)
        self.assertEqual(back.GetPath().string(), self.name)
        for kind, value in values:
            with self.subTest(kind=kind):
                self.assertEqual(getattr(back, "Read" + kind)(), value)
        unpacked = q.ByteList()
        self.assertTrue(back.ReadCompressed(unpacked, len(packed)))
        self.assertEqual(list(unpacked), list(packed))
        # Past the end: OSError, and the file stays usable.
        with self.assertRaises(OSError):
            back.ReadInt()
        back.Seek(0)
        self.assertEqual(back.ReadByte(), -5)
        self.assertEqual(back.Tell(), 1)

    def test_raw_bytes_and_damaged_content(self):
        out = self.open(q.IFile_FILE_WRITE)
        self.assertTrue(out.Write(q.ByteList(list(b"hello world"))))
        self.assertTrue(out.Write([1, 2, 3, 4], 2))
        with self.assertRaises(ValueError):
            out.Write([1, 2], 3)  # more bytes than given
        self.assertTrue(out.WriteInt(1 << 30))  # a string length far beyond the file
        del out
        back = self.open(q.IFile_FILE_READ)
        self.assertEqual(back.GetSize(), 17)
        data = q.ByteList()
        self.assertTrue(back.Read(data, 11))
        self.assertEqual(bytes(data), b"hello world")
        self.assertTrue(back.Read(data, 2))
        self.assertEqual(bytes(data), b"\x01\x02")
        with self.assertRaises(OSError):
            back.ReadString()
        # A read asked beyond the end gives what arrived.
        back.Seek(13)
        self.assertFalse(back.Read(data, 100))
        self.assertEqual(len(data), 4)
        with self.assertRaises(TypeError):
            back.Read([], 4)  # the engine fills the list it is given
        # A packed block that does not decode to the size asked for fails.
        back.Seek(0)
        self.assertFalse(back.ReadCompressed(q.ByteList(), 8))

    def test_handles_and_file_system(self):
        self.assertFalse(q.FileHandle().Valid())
        handle = q.FileHandle(None, q.path("nowhere"))
        self.assertEqual((handle.Valid(), handle.GetPath().string()), (False, "nowhere"))
        self.assertFalse(q.FileSystem.OpenFile(os.path.join(self.work, "missing.bin")).Valid())
        folder = os.path.join(self.work, "made")
        self.assertTrue(q.FileSystem.MkDir(q.path(folder)))
        self.assertTrue(q.FileSystem.IsDirectory(q.path(folder), q.Location_WorkingDir))
        for name in ("b.png", "a.png", "c.txt"):
            open(os.path.join(folder, name), "w").close()
        found = q.StringList()
        self.assertTrue(q.FileSystem.GetFileList(os.path.join(folder, "*.png"), found))
        self.assertEqual(sorted(os.path.basename(f) for f in found), ["a.png", "b.png"])
        with self.assertRaises(TypeError):
            q.FileSystem.GetFileList(os.path.join(folder, "*.png"), [])
        renamed = os.path.join(folder, "d.txt")
        self.assertTrue(q.FileSystem.Rename(q.path(os.path.join(folder, "c.txt")), q.path(renamed),
                                            q.Location_WorkingDir))
        self.assertTrue(q.FileSystem.IsFile(q.path(renamed), q.Location_WorkingDir))
        q.FileSystem.Delete(q.path(renamed), q.Location_WorkingDir)
        self.assertFalse(os.path.exists(renamed))
        self.assertEqual(q.FileSystem.GetPathFromBytes(list("café".encode())).string(), "café")
        self.assertEqual(q.FileSystem.GetPathFromBytes(q.ByteList([0x63, 0xFF])).string(), "")
        self.assertEqual(len(q.FileSystem.GenDateTimeSecStr()) > 0, True)
        with self.assertRaises(TypeError):
            q.FileSystem.GetTimes(q.path(folder), 0, 0, 0)

    def test_allocators_and_key_orders(self):
        for made in (q.IntList([1]), q.StringList(), q.StringIntMap(), q.StringIntPairMap()):
            with self.subTest(kind=type(made).__name__):
                self.assertIn("allocator_type", repr(made.get_allocator()))
        with self.assertRaises(TypeError):
            q.StringIntMap(q.IntList())  # neither a key order nor a map


class ProjectMembers(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="pyqvistor-members-")
        self.project = q.CreateProject(q.path(self.work), "members")
        self.experiment = self.project.GetCurrentExperiment()

    def tearDown(self):
        self.project.Close()
        shutil.rmtree(self.work)

    def write_obj(self, name):
        path = os.path.join(self.work, name + ".obj")
        with open(path, "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n")
        return path

    def test_meshes_and_tags(self):
        p, e = self.project, self.experiment
        self.assertTrue(p.ImportMeshOBJsSync(e, [q.path(self.write_obj("tetra"))]))
        self.assertEqual(list(p.GetMeshNamesAndSizes(e).keys()), ["tetra"])
        p.RenameMesh(e, "tetra", "cell")
        self.assertTrue(p.CreateTag(e, "marked"))
        self.assertTrue(p.AddTagToMesh(e, "marked", "cell"))
        self.assertEqual(list(p.GetMeshTags(e, "cell")), ["marked"])
        p.SetTagOpacity(e, "marked", 0.5)
        self.assertTrue(p.RemoveTagFromMesh(e, "marked", "cell"))
        self.assertEqual(list(p.GetMeshTags(e, "cell")), [])
        self.assertTrue(p.RandomizeMeshColors(e))
        p.DeleteMeshByName(e, "cell")
        self.assertEqual(len(p.GetMeshNamesAndSizes(e)), 0)
        # A file that is no mesh imports nothing.
        broken = os.path.join(self.work, "broken.obj")
        with open(broken, "w") as f:
            f.write("f 9 9 9\n")
        p.ImportMeshOBJsSync(e, [q.path(broken)])
        self.assertEqual(len(p.GetMeshNamesAndSizes(e)), 0)
        p.DeleteAllMeshes(e)

    def test_molecules_dvid_and_settings(self):
        p, e = self.project, self.experiment
        self.assertTrue(p.SetPDB(e, "1abc"))
        self.assertTrue(p.SetPDB(e, "2xyz", p.GetSWCTransform()))
        self.assertEqual(sorted(p.GetPDBs(e)), ["1abc", "2xyz"])
        self.assertTrue(p.DeletePDB(e, "1abc"))
        self.assertEqual(list(p.GetPDBs(e)), ["2xyz"])
        with self.assertRaises(TypeError):
            p.SetPDB(e, "3", [[1, 0, 0, 0]] * 4)  # a matrix is the engine's own object
        self.assertTrue(p.SetDVIDFields(e, "http://127.0.0.1:1", "abc123", "grayscale"))
        self.assertEqual((p.GetDVIDServer(e), p.GetDVIDUUID(e), p.GetDVIDDataTypeName(e)),
                         ("http://127.0.0.1:1", "abc123", "grayscale"))
        p.SetLiveAcquisitionDirectory(self.work)
        p.SetLiveFilesPerImage(3)
        self.assertEqual((p.GetLiveAcquisitionDirectory(), p.GetLiveFilesPerImage()), (self.work, 3))
        p.SetCoordinateFrame(q.CoordinateFrame(q.vec3(1, 1, 2), q.vec3(10, 10, 10)))
        self.assertIn(e, list(p.GetDBAccessor().GetDirectories()))
        self.assertEqual((p.GetNumberOfOnionSeries(e), p.GetNumberOfMVDPoints(e)), (0, 0))
        self.assertFalse(p.ImportOnionSeriesCSV(e, os.path.join(self.work, "missing.csv")))
        self.assertFalse(p.ImportMultivariateDataCSV(e, os.path.join(self.work, "missing.csv")))
        self.assertFalse(p.ImportSkeletonHOC(e, [os.path.join(self.work, "missing.hoc")]))
        with self.assertRaises(TypeError):  # a reservation is not the project's reserver
            p.AddBlock(q.Raster(), 0, 0, p.GetReserver(), False)

    def test_regions_of_an_empty_experiment(self):
        p, e = self.project, self.experiment
        self.assertEqual(list(p.GetRoiIDList()), [])
        low, high = p.GetMinROIPoint(e), p.GetMaxROIPoint(e, 0)
        self.assertEqual((low.x, high.x), (0.0, 0.0))
        self.assertFalse(p.GetMaskRaster(e, q.ivec3(4, 4, 4), 7).Valid())


if __name__ == "__main__":
    unittest.main()
