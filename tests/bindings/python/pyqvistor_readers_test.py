"""The module's readers of other programs' files (Imaris HDF5 by h5py, a DICOM series by
pydicom, numbered PNG planes), the DICOM header record, series discovery, coordinate frames and
the raster-type mapping, each against the volume the fixture writer made; damaged and foreign
files give empty results, never a crash.

Run with build/python on PYTHONPATH."""
import os
import shutil
import sys
import tempfile
import unittest

import numpy as np

import _pyqvistor
import pyqvistor as q

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "apps"))
import writeformats  # noqa: E402  (our own writer of the same volume in five formats)


def voxels(raster):
    """The raster as (z, y, x) without row padding."""
    array = np.asarray(raster)
    return array[..., 0]


class Fixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.volume = writeformats.volume()
        for name, write in (("png", writeformats.write_png), ("dicom", writeformats.write_dicom),
                            ("ims", writeformats.write_ims)):
            os.makedirs(os.path.join(cls.folder, name))
            write(os.path.join(cls.folder, name), cls.volume)
        cls.ims = os.path.join(cls.folder, "ims", "volume.ims")
        cls.dicoms = [os.path.join(cls.folder, "dicom", "slice_%02d.dcm" % z) for z in range(writeformats.D)]
        cls.pngs = [os.path.join(cls.folder, "png", "plane_%02d.png" % z) for z in range(writeformats.D)]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def damaged(self, source, keep):
        """A copy of `source` cut after `keep` bytes."""
        path = os.path.join(self.folder, "cut_" + os.path.basename(source))
        with open(source, "rb") as f:
            data = f.read()[:keep]
        with open(path, "wb") as f:
            f.write(data)
        return path


class Hdf5(Fixture):
    def test_reads_what_h5py_wrote(self):
        reader = q.HDF5Reader()
        reader.OpenFile(self.ims)
        size = reader.GetSize()
        self.assertEqual((size.x, size.y, size.z), (24, 20, 6))
        self.assertEqual((reader.GetDataType(), reader.GetChannelsCount(), reader.GetFrameCount()),
                         (q.UINT16, 1, 1))
        self.assertTrue(reader.HasSupportOfArbitraryReads())
        self.assertEqual(reader.GetResolutionLayersCount(), 1)
        dims = reader.GetVoxelDimensions()
        self.assertEqual((dims.x, dims.y, dims.z), (0.5, 0.5, 2.0))
        self.assertEqual(reader.GetUnits(), "mm")
        # A box inside, through each read form: the same voxels as the array h5py stored.
        offset, box = q.ivec3(3, 2, 1), q.ivec3(8, 10, 4)
        expected = self.volume[1:5, 2:12, 3:11]
        for raster in (reader.ReadBlock(offset, box, 0), reader.ReadBlock(offset, box, 0, 0),
                       reader.ReadBlockOfChannel(offset, box, 0, 0, 0)):
            np.testing.assert_array_equal(voxels(raster), expected)
        self.assertEqual(reader.GetNativeHDF5Reader().GetSize().x, 24)

    def test_provider_and_native_reader(self):
        provider = q.OpenHDF5(self.ims)
        self.assertTrue(provider.Valid())
        native = provider.GetNativeHDF5Reader()
        self.assertIsInstance(native, q.HDF5Reader)
        # The borrowed reader keeps its provider alive.
        del provider
        self.assertEqual(native.GetSize().z, 6)
        self.assertIsNone(q.DataProvider().GetNativeHDF5Reader())
        # Spots and filaments come back as pointer objects scripts pass on.
        self.assertIn("std::vector< std::vector< glm::vec3 > >", repr(native.GetCounts()))
        self.assertIn("SWCP::Graph", repr(native.GetSWCGraph()))

    def test_damaged_and_foreign_files_open_empty(self):
        text = os.path.join(self.folder, "not.ims")
        with open(text, "w") as f:
            f.write("no HDF5 here\n")
        for path in (self.damaged(self.ims, 600), text, os.path.join(self.folder, "missing.ims")):
            with self.subTest(path=os.path.basename(path)):
                reader = q.HDF5Reader()
                reader.OpenFile(path)
                self.assertEqual(reader.GetSize().x, 0)
                self.assertFalse(reader.ReadBlock(q.ivec3(0, 0, 0), q.ivec3(4, 4, 4), 0).Valid())
                self.assertFalse(reader.ReadBlockOfChannel(q.ivec3(0, 0, 0), q.ivec3(4, 4, 4), 0, 0, 0).Valid())
                self.assertFalse(q.OpenHDF5(path).ReadBlock(q.ivec3(0, 0, 0), q.ivec3(2, 2, 2), 0).Valid())


class Dicom(Fixture):
    def test_series_as_a_volume(self):
        provider = q.OpenDICOMs(self.dicoms[::-1])  # ordered by instance number, not by the list
        self.assertTrue(provider.Valid())
        reader = q.DICOMReader()
        self.assertTrue(isinstance(reader, q.IReader))
        reader.OpenFiles(self.dicoms)
        size = reader.GetSize()
        self.assertEqual((size.x, size.y, size.z), (24, 20, 6))
        dims = reader.GetVoxelDimensions()
        self.assertEqual((dims.x, dims.y, dims.z), (0.5, 0.5, 2.0))
        self.assertFalse(reader.HasSupportOfArbitraryReads())
        for source in (reader, provider):
            plane = source.ReadBlock(q.ivec3(0, 0, 4), q.ivec3(24, 20, 1), 0)
            np.testing.assert_array_equal(voxels(plane)[0], self.volume[4])
        # Whole planes only: a part of one is refused with an empty raster.
        self.assertFalse(reader.ReadBlock(q.ivec3(2, 0, 0), q.ivec3(8, 8, 1), 0).Valid())
        q.DICOMReader.RegisterDecoderCodecs()
        q.DICOMReader.CleanupDecoderCodecs()

    def test_header_record_and_pixel_bytes(self):
        info = q.DICOMFileInfo()
        self.assertTrue(q.DICOMReader().GetDICOMFileInfo(self.dicoms[2], info))
        self.assertEqual((info.m_ivSize.x, info.m_ivSize.y), (24, 20))
        self.assertEqual((info.m_iAllocated, info.m_strModality, info.m_bSigned), (16, "CT", False))
        self.assertEqual(info.m_fSliceLocation, -4.0)  # the record keeps Slice Location negated
        self.assertEqual(info.GetDataSize(), 24 * 20 * 2)
        data = q.ByteList()
        self.assertTrue(info.GetData(data))
        self.assertEqual(bytes(data), self.volume[2].astype("<u2").tobytes())
        # Part of the pixel data into a list that already holds room for it.
        part = q.ByteList(4, 0)
        self.assertTrue(info.GetData(part, 4, 2))
        self.assertEqual(bytes(part), self.volume[2].astype("<u2").tobytes()[2:6])
        # The engine fills the list it is given: a plain Python list cannot be filled.
        with self.assertRaises(TypeError):
            info.GetData([])
        info.m_strDesc = "été"
        self.assertEqual(info.m_strDesc, "été")

    def test_damaged_file(self):
        cut = self.damaged(self.dicoms[0], 200)
        info = q.DICOMFileInfo(cut)
        self.assertFalse(q.DICOMReader().GetDICOMFileInfo(cut, info))
        self.assertFalse(q.OpenDICOMs([cut]).Valid())
        # A record of a file that is gone reads nothing.
        self.assertFalse(q.DICOMFileInfo(os.path.join(self.folder, "gone.dcm")).GetData(q.ByteList()))


class Olympus(Fixture):
    def test_files_the_library_refuses_open_empty(self):
        for path in (self.ims, os.path.join(self.folder, "missing.oir")):
            with self.subTest(path=os.path.basename(path)):
                reader = q.OlympusReader()
                reader.OpenFile(path)
                self.assertEqual(reader.GetSize().x, 0)
                self.assertEqual(list(reader.GetChannelNames()), [])
                reader.SetIncludedChannels([0])
                self.assertFalse(reader.ReadBlock(q.ivec3(0, 0, 0), q.ivec3(2, 2, 2), 0).Valid())
                self.assertFalse(q.OpenOlympus(path).ReadBlock(q.ivec3(0, 0, 0), q.ivec3(2, 2, 2), 0).Valid())


class Series(Fixture):
    def test_file_kind_and_series(self):
        cases = [
            (self.pngs[3], q.DirectoryDescription_PNG, self.pngs),
            (self.dicoms[0], q.DirectoryDescription_DICOM, self.dicoms),
        ]
        for reference, kind, files in cases:
            with self.subTest(reference=os.path.basename(reference)):
                description = q.DirectoryDescription()
                description.InspectByReferenceFile(reference)
                self.assertEqual(description.GetFileType(), kind)
                self.assertEqual(list(description.GetFileList()), files)
                self.assertEqual(description.GetKeyPosCount(), 1)
        description = q.DirectoryDescription()
        description.InspectByReferenceFile(self.pngs[0])
        self.assertEqual(description.GetTemplateString(), "plane_<0>")
        description.SetKeyPos(7)  # out of range: ignored
        self.assertEqual(len(description.GetFileList()), 6)
        missing = q.DirectoryDescription()
        missing.InspectByReferenceFile(os.path.join(self.folder, "none_01.png"))
        self.assertEqual(missing.GetFileType(), q.DirectoryDescription_Invalid)


class KeptBlocks(Fixture):
    def test_next_reads_of_a_block_share_it_until_its_voxels_change(self):
        project = q.CreateProject(q.path(self.folder), "kept")
        driver = q.ConversionDriver()
        driver.SetInput(q.OpenHDF5(self.ims))
        driver.SetOutput(project)
        driver.Start()
        self.assertFalse(driver.HasFailed(), driver.GetFailure())
        project.Close()
        project = q.OpenProject(q.path(os.path.join(self.folder, "kept")))
        self.assertEqual(project.GetPyramidHeight(), 0)  # the whole volume is one block
        first = project.GetBlockSynchronous(0, 0)
        again = project.GetBlockSynchronous(0, 0)
        self.assertTrue(np.shares_memory(np.asarray(first), np.asarray(again)))
        np.testing.assert_array_equal(voxels(again)[:6, :20, :24], self.volume)
        # A script changing a block it read in place: the next read is the stored voxels.
        again.Clear(q.ivec3(0, 0, 0), q.ivec3(24, 20, 6))
        fresh = project.GetBlockSynchronous(0, 0)
        self.assertFalse(np.shares_memory(np.asarray(fresh), np.asarray(again)))
        np.testing.assert_array_equal(voxels(fresh)[:6, :20, :24], self.volume)
        project.Close()
        with self.assertRaises(ValueError):
            project.GetBlockSynchronous(0, 0)


class ProjectTypes(unittest.TestCase):
    def test_raster_type_mapping_is_the_inverse(self):
        for raster_type in range(20):
            with self.subTest(raster_type=raster_type):
                data_type, channels = q.RasterTypeToDataTypeAndChannel(raster_type)
                self.assertEqual(q.DataTypeAndChannelToRasterType(data_type, channels), raster_type)
        self.assertEqual(q.RasterTypeToDataTypeAndChannel(q.Raster_RGB16), (q.UINT16, 3))
        self.assertEqual(q.RasterTypeToDataTypeAndChannel(q.Raster_RHF), (q.HALF_FLOAT, 1))
        self.assertEqual(q.RasterTypeToDataTypeAndChannel(99), (-1, -1))
        with self.assertRaises(OverflowError):
            q.RasterTypeToDataTypeAndChannel(2 ** 40)
        # The out-parameter form takes pointer objects only.
        with self.assertRaises(TypeError):
            q.RasterTypeToDataTypeAndChannel(0, 1, 2)

    def test_coordinate_frames(self):
        frame = q.CoordinateFrame(q.vec3(2.0, 2.0, 4.0), q.vec3(10.0, 10.0, 10.0))
        # (origin, units) of the given point: converting there and back gives the point again.
        for origin in (q.CoordinateFrame_Center, q.CoordinateFrame_BottomLeft):
            for units in (q.CoordinateFrame_Voxels, q.CoordinateFrame_PhysicalUnits):
                with self.subTest(origin=origin, units=units):
                    there = frame.FromCustomFrame(q.vec3(1.0, -2.0, 3.0), origin, units)
                    back = frame.ToCustomFrame(there, origin, units)
                    self.assertAlmostEqual(back.x, 1.0, places=5)
                    self.assertAlmostEqual(back.y, -2.0, places=5)
                    self.assertAlmostEqual(back.z, 3.0, places=5)
        # Lengths scale by the mean voxel size (8 / 3) between voxels and physical units.
        frame.SetUnits(q.CoordinateFrame_Voxels)
        self.assertAlmostEqual(frame.ToCustomFrame(8.0, q.CoordinateFrame_PhysicalUnits), 3.0, places=5)
        self.assertAlmostEqual(frame.FromCustomFrame(3.0, q.CoordinateFrame_PhysicalUnits), 8.0, places=5)
        with self.assertRaises(TypeError):
            frame.ToCustomFrame("1", q.CoordinateFrame_Voxels)

    def test_tables_and_flags_take_only_their_pointer_objects(self):
        with self.assertRaises(TypeError):
            q.FillTable(2, {}, 0, 1, q.ivec3(0, 0, 0), 8, 1)
        with self.assertRaises(TypeError):
            q.FillTable(2, {}, 0, 1, q.ivec3(0, 0, 0), 8)
        folder = tempfile.mkdtemp()
        try:
            self.assertFalse(q.IsAProjectFile(q.path(folder), None))
            with self.assertRaises(TypeError):
                q.IsAProjectFile(q.path(folder), True)
        finally:
            shutil.rmtree(folder)
        self.assertEqual(list(q.DBAccessor().GetDirectories()), [])


if __name__ == "__main__":
    unittest.main()
