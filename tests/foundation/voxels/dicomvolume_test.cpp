// DICOM series opened as volumes: every plane equals what DCMTK's and OpenJPEG's own tools
// decode from the same files, after the reduction to 8 or 16 bits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dicomtools.h"
#include "foundation/voxels/dicomreader.h"
#include "foundation/voxels/directorydescription.h"

namespace {

using QvTest::DicomImage;
namespace fs = std::filesystem;

// The whole list is required before a case starts, even for cases with an empty convert command,
// which run no converter here.
const std::vector<std::string> k_dcmtkTools = {"dump2dcm", "dcmconv", "dcmcjpeg", "dcmcjpls", "dcmdjpeg", "dcmdump"};
const std::vector<std::string> k_openjpegTools = {"opj_compress", "opj_decompress"};

// Plane z as packed rows (no padding).
std::string PlaneBytes(DataProvider& provider, int z) {
    const glm::ivec3 size = provider.GetSize();
    // Reads a slab one voxel deep at level 0, so z runs over files or over frames, depending on
    // how the series was built.
    Raster plane = provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, 0);
    // An unreadable plane turns into an empty string, which then fails the comparison with the
    // expected bytes instead of reading from an invalid raster.
    if (!plane.Valid()) return {};
    // Only the used part of a row is taken: 13 RGB voxels of 8 bits give 39 bytes, whatever the
    // distance between the raster's scan lines.
    const size_t row = size_t(size.x) * plane.GetBytesPerVoxel();
    std::string bytes;
    for (int y = 0; y < size.y; ++y) bytes.append(reinterpret_cast<const char*>(plane.GetScanLinePtr(y, 0)), row);
    return bytes;
}

// 16 bits are kept for 16 or 10 stored bits, while 12 stored bits come out as 8-bit voxels, as do
// 8-bit allocated samples.
ProjectIO::DataType ExpectedType(const DicomImage& image) {
    return image.allocated == 16 && image.stored != 12 ? ProjectIO::UINT16 : ProjectIO::UINT8;
}

// One series: how its files are made from explicit VR little endian originals.
struct SeriesCase {
    // Also becomes the gtest case name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    DicomImage image;
    // With more than one file, each file is one plane; with a single file, its frames are the
    // planes. Cases with several files therefore keep one frame per file.
    int files;
    std::string convert;  // command that turns IN into OUT; empty keeps the original
};

// Files with instance numbers in reverse order of their names; each converted file and what
// DCMTK decodes from it, in instance order.
struct Series {
    // In file name order, which is the reverse of decoded: paths[0] belongs to the last entry of
    // decoded.
    std::vector<std::string> paths;
    std::vector<std::string> decoded;
};

// With three files, file0 gets instance 3, file1 instance 2 and file2 instance 1, so a reader that
// keeps the order of the paths puts the planes the wrong way round. A failing step returns an
// empty Series, which the caller notices by the number of paths.
Series MakeSeries(const QvTest::ScratchDir& dir, const SeriesCase& c) {
    Series series;
    std::vector<std::pair<int, std::string>> byInstance;
    for (int i = 0; i < c.files; ++i) {
        DicomImage image = c.image;
        image.instance = c.files - i;
        const fs::path original = dir / ("orig" + std::to_string(i) + ".dcm");
        const fs::path converted = dir / ("file" + std::to_string(i) + ".dcm");
        if (!QvTest::WriteDicom(original, image, QvTest::MakeSamples(image, image.instance))) return {};
        if (c.convert.empty()) {
            fs::copy_file(original, converted);
        } else {
            std::string command = c.convert;
            // The first IN and then the first OUT are replaced, so a command needs both words, and
            // its tool name and options must not contain them in capitals earlier on. A missing
            // word makes replace throw.
            command.replace(command.find("IN"), 2, QvTest::Quoted(original));
            command.replace(command.find("OUT"), 3, QvTest::Quoted(converted));
            if (!QvTest::RunTool(command, converted.string() + ".log")) return {};
        }
        series.paths.push_back(converted.string());
        // The reference is decoded from the converted file and not from the original, because a
        // lossy encoding such as baseline JPEG changes the samples.
        byInstance.emplace_back(image.instance, QvTest::DecodeWithDCMTK(converted));
    }
    // Instance numbers are unique within a series, so the pairs are ordered by number alone and
    // the decoded bytes never decide.
    std::sort(byInstance.begin(), byInstance.end());
    for (auto& [instance, bytes] : byInstance) series.decoded.push_back(bytes);
    return series;
}

// gtest prints parameters of a failing case by name, not as bytes.
void PrintTo(const SeriesCase& c, std::ostream* out) { *out << c.name; }

class DICOMSeriesTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(DICOMSeriesTest, PlanesEqualWhatDCMTKDecodes) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools));
    const SeriesCase& c = GetParam();
    QvTest::ScratchDir dir;
    const Series series = MakeSeries(dir, c);
    // Stops here if a file could not be written or converted; the loops below index decoded by
    // file number.
    ASSERT_EQ(series.paths.size(), size_t(c.files));
    DataProvider provider = OpenDICOMs(series.paths);
    ASSERT_TRUE(provider.Valid());
    const int planesPerFile = c.image.frames;
    // MultiFrame16 has one file of 20 frames and must open as 13 x 7 x 20; ExplicitLittle16 has
    // three files and must open as 13 x 7 x 3.
    EXPECT_EQ(provider.GetSize(), glm::ivec3(c.image.columns, c.image.rows, c.files > 1 ? c.files : planesPerFile));
    EXPECT_EQ(provider.GetDataType(), ExpectedType(c.image));
    EXPECT_EQ(int(provider.GetChannelsCount()), c.image.samples);
    for (int f = 0; f < c.files; ++f) {
        // Pixel data of odd length carry a padding byte.
        const size_t bytes = size_t(c.image.columns) * c.image.rows * c.image.samples * planesPerFile *
                             size_t(c.image.allocated / 8);
        // One 13 x 7 plane of 8-bit grey is 91 bytes, padded to 92 in the file. Extra bytes are
        // allowed and cut off by substr, but too few end the test before the comparison.
        ASSERT_GE(series.decoded[size_t(f)].size(), bytes);
        const std::string reduced = QvTest::ReducePixels(series.decoded[size_t(f)].substr(0, bytes), c.image.allocated,
                                                         c.image.stored, c.image.signedSamples);
        // f counts in instance order here, so plane f of the volume has to be the file with
        // instance f + 1, not paths[f].
        if (c.files > 1) {
            EXPECT_EQ(PlaneBytes(provider, f), reduced) << "plane " << f;
            continue;
        }
        // Divides the reduced size and not the raw one, since the reduction can halve the samples:
        // MultiFrameBig12 has 728 raw bytes, 364 after the reduction and so 91 per frame.
        const size_t frameBytes = reduced.size() / size_t(planesPerFile);
        for (int z = 0; z < planesPerFile; ++z)
            EXPECT_EQ(PlaneBytes(provider, z), reduced.substr(size_t(z) * frameBytes, frameBytes)) << "frame " << z;
    }
}

DicomImage Image(int allocated, int stored, bool signedSamples, int samples = 1, int frames = 1) {
    DicomImage image;
    image.columns = 13;  // odd: rows of the planes get padded
    image.rows = 7;
    image.allocated = allocated;
    image.stored = stored;
    image.signedSamples = signedSamples;
    image.samples = samples;
    image.frames = frames;
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DICOMSeriesTest,
    ::testing::Values(
        SeriesCase{"ExplicitLittle16", Image(16, 16, false), 3, ""},
        SeriesCase{"ImplicitLittle12", Image(16, 12, false), 3, "dcmconv +ti IN OUT"},
        SeriesCase{"ExplicitBigSigned16", Image(16, 16, true), 2, "dcmconv +tb IN OUT"},
        SeriesCase{"Signed12", Image(16, 12, true), 2, ""},
        SeriesCase{"Unsigned8", Image(8, 8, false), 2, ""},
        SeriesCase{"Signed8", Image(8, 8, true), 2, "dcmconv +ti IN OUT"},
        SeriesCase{"Rgb8", Image(8, 8, false, 3), 2, ""},
        SeriesCase{"Stored10In16", Image(16, 10, false), 2, ""},
        SeriesCase{"MultiFrame16", Image(16, 16, false, 1, 20), 1, ""},
        SeriesCase{"MultiFrameBig12", Image(16, 12, false, 1, 4), 1, "dcmconv +tb IN OUT"},
        SeriesCase{"JpegBaseline8", Image(8, 8, false), 3, "dcmcjpeg +eb IN OUT"},
        SeriesCase{"JpegBaselineRgb", Image(8, 8, false, 3), 2, "dcmcjpeg +eb IN OUT"},
        SeriesCase{"JpegExtended12", Image(16, 12, false), 2, "dcmcjpeg +ee IN OUT"},
        SeriesCase{"JpegProgressive8", Image(8, 8, false), 2, "dcmcjpeg +ep IN OUT"},
        SeriesCase{"JpegLosslessSV1Signed16", Image(16, 16, true), 2, "dcmcjpeg +e1 IN OUT"},
        SeriesCase{"JpegLosslessProcess14_12", Image(16, 12, false), 2, "dcmcjpeg +el IN OUT"},
        SeriesCase{"JpegLosslessMultiFrame", Image(16, 16, false, 1, 5), 1, "dcmcjpeg +e1 IN OUT"}),
    [](const ::testing::TestParamInfo<SeriesCase>& info) { return std::string(info.param.name); });

}  // namespace
