// Files other programs wrote, made into projects as `qvistor create-project` makes them: DICOM
// files from DCMTK's tools and pydicom (RLE, JPEG-LS, JPEG, deflated, colour planes one after
// the other, YBR_FULL_422, no transfer syntax in the meta group, padded pixel data) and
// OME-TIFF files from tifffile. Each project holds the samples that were written (or what
// DCMTK decodes of them), with the file's channels and voxel size; files that cannot be read
// are refused saying why and leave no project.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "voxels/dicomtools.h"
#include "voxels/imagefixtures.h"
#include "ipc/createproject.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "kzframework/kzresult.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;
using QvTest::DicomImage;
using QvTest::Quoted;

class OtherWritersTest : public ::testing::Test {
protected:
    bool Run(const fs::path& reference, const std::string& name) {
        m_texts.clear();
        Ipc::CreateProjectRequest request =
            Ipc::CreateProjectRequest::FromFields({reference.string(), (m_dir / "out").string(), name});
        request.m_anyReader = true;  // as the command line asks
        const KZ::Status made =
            Ipc::RunCreateProject(request, [&](const std::string& text) { m_texts.push_back(text); });
        // The refusal is the last text, as the command gives it.
        if (!made.IsOk()) m_texts.push_back(KZ::UserMessage(made));
        return made.IsOk();
    }
    std::string Texts() const {
        std::string all;
        for (const auto& t : m_texts) all += t + "\n";
        return all;
    }
    ProjectIO::Project Open(const std::string& name) {
        return QvTest::OpenProjectLogged(m_dir / "out" / name / (name + ".qvg"));
    }
    // The project's voxels, plane after plane, rows without padding.
    static std::string Voxels(ProjectIO::Project& project, const glm::ivec3& size) {
        const Raster block =
            ProjectIO::GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(0), glm::vec3(size), true);
        if (!block.Valid()) return {};
        std::string bytes;
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                bytes.append(reinterpret_cast<const char*>(block.GetScanLinePtr(y, z)), block.GetScanLineSize());
        return bytes;
    }
    bool Python(const std::string& script, const std::string& name) {
        const fs::path file = m_dir / (name + ".py");
        QvTest::WriteFileBytes(file, script);
        return QvTest::RunTool("/usr/bin/python3 " + Quoted(file) + " " + Quoted(m_dir.Path()), m_dir / (name + ".log"));
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    std::vector<std::string> m_texts;
};

// Colour planes one after the other, frame by frame, from samples of a pixel together.
std::string ToPlanes(const std::string& pixels, size_t pixelCount) {
    std::string planes(pixels.size(), '\0');
    const size_t frame = pixelCount * 3;
    for (size_t f = 0; f + frame <= pixels.size(); f += frame)
        for (size_t p = 0; p < pixelCount; ++p)
            for (size_t c = 0; c < 3; ++c) planes[f + c * pixelCount + p] = pixels[f + p * 3 + c];
    return planes;
}

// The RGB samples of a binary PPM that DCMTK's dcm2pnm wrote.
std::string PpmPixels(const fs::path& path) {
    const std::string bytes = QvTest::ReadFileBytes(path);
    size_t at = 0;
    for (int fields = 0; fields < 4 && at < bytes.size(); ++fields) {
        while (at < bytes.size() && isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        while (at < bytes.size() && !isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    }
    return at < bytes.size() ? bytes.substr(at + 1) : std::string();
}

// DICOM files made from one explicit VR little endian file by DCMTK's tools: the project holds
// the written samples, colour planes and padding as the file had them aside.
TEST_F(OtherWritersTest, DicomFilesDCMTKWroteHoldTheirSamples) {
    if (!QvTest::RequireTools({"dump2dcm", "dcmcrle", "dcmcjpls", "dcmconv"})) GTEST_SKIP();
    const auto grey = [](int bits, int frames) {
        DicomImage image;
        image.allocated = image.stored = bits;
        image.frames = frames;
        return image;
    };
    const auto colour = [](int bits, int frames, int planar) {
        DicomImage image;
        image.samples = 3;
        image.allocated = image.stored = bits;
        image.frames = frames;
        image.planar = planar;
        return image;
    };
    DicomImage large = grey(16, 1);
    large.columns = large.rows = 64;
    struct Case {
        const char* name;
        DicomImage image;
        const char* tool;  // turns in.dcm into the file read; empty: in.dcm itself
        size_t padding = 0;  // bytes of padding after the frames
    };
    const Case cases[] = {
        {"rle16", grey(16, 3), "dcmcrle"},
        {"rle32", grey(32, 2), "dcmcrle"},
        {"rlecolour8", colour(8, 2, 0), "dcmcrle"},
        {"rlecolour16", colour(16, 2, 0), "dcmcrle"},
        {"jpegls16", grey(16, 3), "dcmcjpls"},
        {"jpeglscolour", colour(8, 2, 0), "dcmcjpls"},
        {"deflated", grey(16, 3), "dcmconv +td"},
        {"planes", colour(8, 2, 1), ""},
        {"padded", large, "", 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_dir / c.name;
        fs::create_directories(folder);
        const std::string samples = QvTest::MakeSamples(c.image, 3);
        const size_t pixels = size_t(c.image.columns) * c.image.rows;
        const std::string stored =
            (c.image.planar == 1 ? ToPlanes(samples, pixels) : samples) + std::string(c.padding, '\0');
        ASSERT_TRUE(QvTest::WriteDicom(folder / "in.dcm", c.image, stored));
        fs::path file = folder / "in.dcm";
        if (*c.tool) {
            file = folder / "image.dcm";
            ASSERT_TRUE(QvTest::RunTool(std::string(c.tool) + " " + Quoted(folder / "in.dcm") + " " + Quoted(file),
                                        folder / "tool.log"));
            fs::remove(folder / "in.dcm");
        }
        ASSERT_TRUE(Run(file, c.name)) << Texts();
        ProjectIO::Project project = Open(c.name);
        ASSERT_FALSE(project.IsEmpty());
        EXPECT_EQ(int(project.GetChannelCount()), c.image.samples);
        EXPECT_EQ(project.GetDataType(), c.image.allocated == 8    ? ProjectIO::UINT8
                                         : c.image.allocated == 16 ? ProjectIO::UINT16
                                                                   : ProjectIO::UINT32);
        const glm::ivec3 size(c.image.columns, c.image.rows, c.image.frames);
        EXPECT_TRUE(Voxels(project, size) == samples) << "the voxels differ from the samples written";
    }
}

// Colour files DCMTK and pydicom wrote in YBR: a JPEG baseline secondary capture (img2dcm) and
// uncompressed YBR_FULL_422 (each pair of pixels Y Y Cb Cr) hold what DCMTK decodes of them,
// as RGB (within 1 for the colour model's rounding).
TEST_F(OtherWritersTest, YbrDicomFilesHoldWhatDCMTKDecodes) {
    if (!QvTest::RequireTools({"img2dcm", "dump2dcm", "dcm2pnm", "dcmdjpeg", "dcmdump"})) GTEST_SKIP();
    const int width = 16, height = 8;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i % 3) * 70 + (i / 3 % width) * 9 + (i / 3 / width) * 13);
    // A folder each: the two files would make one series.
    fs::create_directories(m_dir / "capture");
    fs::create_directories(m_dir / "ybr422");
    ASSERT_TRUE(QvTest::WriteJpeg((m_dir / "photo.jpg").string(), width, height, 3, rgb, 90));
    ASSERT_TRUE(QvTest::RunTool("img2dcm " + Quoted(m_dir / "photo.jpg") + " " + Quoted(m_dir / "capture/capture.dcm"),
                                m_dir / "img2dcm.log"));
    const std::string jpegReference = QvTest::DecodeWithDCMTK(m_dir / "capture/capture.dcm");

    DicomImage ybr;
    ybr.columns = width;
    ybr.rows = height;
    ybr.samples = 3;
    ybr.allocated = ybr.stored = 8;
    ybr.photometric = "YBR_FULL_422";
    std::string stored;
    for (int i = 0; i < width * height / 2; ++i) {
        stored += char(40 + i % 150);        // Y of the pair's first pixel
        stored += char(60 + (i * 7) % 150);  // Y of its second
        stored += char(128 + (i * 5) % 60 - 30);  // Cb
        stored += char(128 - (i * 3) % 50 + 20);  // Cr
    }
    ASSERT_TRUE(QvTest::WriteDicom(m_dir / "ybr422/ybr422.dcm", ybr, stored));
    ASSERT_TRUE(QvTest::RunTool("dcm2pnm --write-raw-pnm " + Quoted(m_dir / "ybr422/ybr422.dcm") + " " +
                                    Quoted(m_dir / "ybr422.ppm"),
                                m_dir / "dcm2pnm.log"));
    const std::string ybrReference = PpmPixels(m_dir / "ybr422.ppm");

    const struct {
        const char* name;
        fs::path file;
        const std::string& reference;
    } cases[] = {{"capture", m_dir / "capture/capture.dcm", jpegReference},
                 {"ybr422", m_dir / "ybr422/ybr422.dcm", ybrReference}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.reference.size(), size_t(width) * height * 3);
        ASSERT_TRUE(Run(c.file, c.name)) << Texts();
        ProjectIO::Project project = Open(c.name);
        ASSERT_FALSE(project.IsEmpty());
        EXPECT_EQ(int(project.GetChannelCount()), 3);
        const std::string voxels = Voxels(project, {width, height, 1});
        ASSERT_EQ(voxels.size(), c.reference.size());
        int worst = 0;
        for (size_t i = 0; i < voxels.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(voxels[i])) - int(uint8_t(c.reference[i]))));
        EXPECT_LE(worst, 1);
    }
}

// pydicom writes a meta group without a transfer syntax when the data set does not give one:
// the data set is read as it is, explicit or implicit VR.
TEST_F(OtherWritersTest, DicomFilesWithoutTransferSyntaxAreReadAsTheyAre) {
    ASSERT_TRUE(Python(R"PY(
import sys
from pydicom.dataset import FileDataset, FileMetaDataset
for name, implicit in (("implicit", True), ("explicit", False)):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.2.1125.7.1"
    path = "%s/%s.dcm" % (sys.argv[1], name)
    ds = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = implicit
    ds.Modality = "OT"
    ds.Rows, ds.Columns = 3, 4
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    ds.PixelData = bytes(range(1, 25))
    ds.save_as(path, write_like_original=True)
)PY",
                       "notransfersyntax"));
    for (const char* name : {"implicit", "explicit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Run(m_dir / (std::string(name) + ".dcm"), name)) << Texts();
        ProjectIO::Project project = Open(name);
        ASSERT_FALSE(project.IsEmpty());
        std::string expected;
        for (int i = 1; i <= 24; ++i) expected += char(i);
        EXPECT_TRUE(Voxels(project, {4, 3, 1}) == expected);
    }
}

// A DICOM file that cannot be read is refused naming its transfer syntax, never as a file of
// unknown type, and leaves no project.
TEST_F(OtherWritersTest, UnreadableDicomFilesAreRefusedSayingWhy) {
    ASSERT_TRUE(Python(R"PY(
import sys
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.encaps import encapsulate
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.2.1125.7.2"
meta.TransferSyntaxUID = "1.2.840.10008.1.2.4.100"  # MPEG2, which DCMTK does not decode
path = sys.argv[1] + "/mpeg2.dcm"
ds = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.Rows, ds.Columns, ds.SamplesPerPixel = 4, 4, 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
ds.PixelData = encapsulate([b"\xff\x4f\xff\x51" + b"\0" * 60])
ds.save_as(path, write_like_original=False)
)PY",
                       "mpeg2"));
    EXPECT_FALSE(Run(m_dir / "mpeg2.dcm", "mpeg2"));
    EXPECT_NE(Texts().find("could not be read as DICOM data: "), std::string::npos) << Texts();
    EXPECT_NE(Texts().find("mpeg2.dcm: its transfer syntax 1.2.840.10008.1.2.4.100 is not supported."), std::string::npos)
        << Texts();
    EXPECT_EQ(Texts().find("Unsupported file type."), std::string::npos) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "mpeg2"));
}

// The OME-TIFF and ImageJ writers of tifffile, one volume of 2 channels and 20 planes at
// 0.25 x 0.25 x 1.5 um: whatever the dimension order, the project has 2 channels of 20 planes
// at that voxel size, channel c of plane z holding its own samples.
TEST_F(OtherWritersTest, OmeTiffAndImageJStacksBecomeChannelsAndPlanes) {
    ASSERT_TRUE(Python(R"PY(
import sys
import numpy
import tifffile
folder = sys.argv[1]
z, c, y, x = numpy.mgrid[0:20, 0:2, 0:6, 0:5]
zcyx = (1000 * c + 20 * z + 3 * y + x).astype(numpy.uint16)
size = {"PhysicalSizeX": 0.25, "PhysicalSizeY": 0.25, "PhysicalSizeZ": 1.5}
tifffile.imwrite(folder + "/zcyx.ome.tif", zcyx, ome=True, metadata=dict(axes="ZCYX", **size))
tifffile.imwrite(folder + "/czyx.ome.tif", zcyx.transpose(1, 0, 2, 3).copy(), ome=True,
                 metadata=dict(axes="CZYX", **size))
tifffile.imwrite(folder + "/hyperstack.tif", zcyx, imagej=True, resolution=(4.0, 4.0),
                 metadata={"spacing": 1.5, "unit": "um", "axes": "ZCYX"})
)PY",
                       "stacks"));
    std::string expected;  // channels interleaved, as the project holds them
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 2; ++c) {
                    const uint16_t v = uint16_t(1000 * c + 20 * z + 3 * y + x);
                    expected += char(v & 0xFF);
                    expected += char(v >> 8);
                }
    for (const char* name : {"zcyx.ome", "czyx.ome", "hyperstack"}) {
        SCOPED_TRACE(name);
        const std::string projectName = std::string(name).substr(0, std::string(name).find('.'));
        ASSERT_TRUE(Run(m_dir / (std::string(name) + ".tif"), projectName)) << Texts();
        ProjectIO::Project project = Open(projectName);
        ASSERT_FALSE(project.IsEmpty());
        EXPECT_EQ(int(project.GetChannelCount()), 2);
        EXPECT_EQ(glm::ivec3(project.GetDBAccessor().ReadValue("sourceVoxels", glm::vec3(0.0f))), glm::ivec3(5, 6, 20));
        EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.25f, 0.25f, 1.5f));
        EXPECT_EQ(project.GetVoxelUnit(), "\xCE\xBCm");
        EXPECT_TRUE(Voxels(project, {5, 6, 20}) == expected) << "the planes or channels are out of order";
    }
}

// Bio-Formats writes a series as one-page files whose OME-XML places each plane in its file:
// each file is a plane of the series, in name order, at the description's voxel size.
TEST_F(OtherWritersTest, OmeTiffSeriesOfOnePageFilesIsReadInNameOrder) {
    ASSERT_TRUE(Python(R"PY(
import os
import sys
import numpy
import tifffile
folder = sys.argv[1] + "/series"
os.makedirs(folder)
names = ["plane_%d.ome.tif" % z for z in range(3)]
data = "".join('<TiffData FirstZ="%d" IFD="0" PlaneCount="1"><UUID FileName="%s">urn:uuid:%d</UUID></TiffData>'
               % (z, name, z) for z, name in enumerate(names))
xml = ('<?xml version="1.0" encoding="UTF-8"?><OME xmlns="http://www.openmicroscopy.org/Schemas/OME/2016-06">'
       '<Image ID="Image:0"><Pixels ID="Pixels:0" DimensionOrder="XYZCT" Type="uint8" SizeX="5" SizeY="4" '
       'SizeZ="3" SizeC="1" SizeT="1" PhysicalSizeX="0.5" PhysicalSizeY="0.5" PhysicalSizeZ="2">'
       '<Channel ID="Channel:0:0" SamplesPerPixel="1"/>' + data + '</Pixels></Image></OME>')
for z, name in enumerate(names):
    tifffile.imwrite(folder + "/" + name, numpy.full((4, 5), 10 * z + 1, numpy.uint8), description=xml, metadata=None)
)PY",
                       "series"));
    ASSERT_TRUE(Run(m_dir / "series" / "plane_0.ome.tif", "series")) << Texts();
    ProjectIO::Project project = Open("series");
    ASSERT_FALSE(project.IsEmpty());
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(project.GetVoxelUnit(), "\xCE\xBCm");
    std::string expected;
    for (int z = 0; z < 3; ++z) expected += std::string(20, char(10 * z + 1));
    EXPECT_TRUE(Voxels(project, {5, 4, 3}) == expected);
}

// Descriptions that cannot be followed are refused saying why, rather than read as planes in
// another order; no project is left.
TEST_F(OtherWritersTest, TiffDescriptionsThatCannotBeFollowedAreRefused) {
    ASSERT_TRUE(Python(R"PY(
import sys
import numpy
import tifffile
folder = sys.argv[1]
planes = numpy.zeros((2, 3, 2, 6, 5), numpy.uint16)
tifffile.imwrite(folder + "/times.ome.tif", planes, ome=True, metadata={"axes": "TZCYX"})
tifffile.imwrite(folder + "/frames.tif", planes, imagej=True, metadata={"axes": "TZCYX"})
xml = tifffile.TiffFile(folder + "/times.ome.tif").pages[0].description
other = xml.replace('SizeT="2"', 'SizeT="1"').replace(
    '<TiffData IFD="0" PlaneCount="12"/>',
    '<TiffData IFD="0" PlaneCount="6"><UUID FileName="elsewhere.ome.tif">urn:uuid:0</UUID></TiffData>')
assert other != xml
tifffile.imwrite(folder + "/elsewhere.tif", planes[0], description=other, metadata=None)
)PY",
                       "descriptions"));
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"times.ome.tif", "holds 2 time points in one file"},
        {"frames.tif", "its ImageJ description gives 2 time points in one file"},
        {"elsewhere.tif", "puts planes in another file, \"elsewhere.ome.tif\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(Run(m_dir / c.file, "refused"));
        EXPECT_NE(Texts().find(c.why), std::string::npos) << Texts();
        EXPECT_FALSE(fs::exists(m_dir / "out" / "refused"));
    }
}

}  // namespace
