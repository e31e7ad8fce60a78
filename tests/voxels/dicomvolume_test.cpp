// DICOM series opened as volumes: every plane equals what DCMTK's and OpenJPEG's own tools
// decode from the same files, after the reduction to 8 or 16 bits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "dicomtools.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/dicomreader.h"
#include "voxels/directorydescription.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/projectio.h"
#include "support/expectassertion.h"
#include "support/openedproject.h"

namespace {

using QvTest::DicomImage;
namespace fs = std::filesystem;

const std::vector<std::string> k_dcmtkTools = {"dump2dcm", "dcmconv", "dcmcjpeg", "dcmcjpls", "dcmdjpeg", "dcmdump"};
const std::vector<std::string> k_openjpegTools = {"opj_compress", "opj_decompress"};

// Plane z as packed rows (no padding).
std::string PlaneBytes(DataProvider& provider, int z) {
    // Reads the whole plane in one block, because the DICOM provider refuses blocks that cover
    // only part of a plane. An unreadable plane gives an empty string, which the failure tests
    // take as the sign of a refused read.
    const glm::ivec3 size = provider.GetSize();
    Raster plane = provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, 0);
    if (!plane.Valid()) return {};
    const size_t row = size_t(size.x) * plane.GetBytesPerVoxel();
    std::string bytes;
    // Scan lines are fetched one at a time since each may end in padding: a row of 13 16-bit
    // voxels contributes 26 bytes, whatever the distance to the next row.
    for (int y = 0; y < size.y; ++y) bytes.append(reinterpret_cast<const char*>(plane.GetScanLinePtr(y, 0)), row);
    return bytes;
}

ProjectIO::DataType ExpectedType(const DicomImage& image) {
    // Only 12 stored bits in 16 are scaled down to 8-bit voxels. Ten stored bits keep 16-bit
    // voxels, as do 16, and 8 allocated bits stay 8.
    return image.allocated == 16 && image.stored != 12 ? ProjectIO::UINT16 : ProjectIO::UINT8;
}

// One series: how its files are made from explicit VR little endian originals.
struct SeriesCase {
    const char* name;
    DicomImage image;
    int files;
    // The first IN and the first OUT are replaced by quoted paths. Both words must occur, because
    // std::string::replace throws when find has returned npos.
    std::string convert;  // command that turns IN into OUT; empty keeps the original
};

// Files with instance numbers in reverse order of their names; each converted file and what
// DCMTK decodes from it, in instance order.
struct Series {
    std::vector<std::string> paths;
    std::vector<std::string> decoded;
};

// Writes the files, converts them where the case asks for it, and lets DCMTK decode the result. A
// failed write or tool run returns an empty Series, as a gtest ASSERT cannot be used in a function
// with a return value; callers must therefore compare paths.size() with the number of files before
// they use decoded.
Series MakeSeries(const QvTest::ScratchDir& dir, const SeriesCase& c) {
    Series series;
    std::vector<std::pair<int, std::string>> byInstance;
    for (int i = 0; i < c.files; ++i) {
        DicomImage image = c.image;
        // With three files, file0 gets instance 3 and file2 instance 1, so paths run against the
        // instance order and a reader that kept the list order would deliver the planes reversed.
        image.instance = c.files - i;
        const fs::path original = dir / ("orig" + std::to_string(i) + ".dcm");
        const fs::path converted = dir / ("file" + std::to_string(i) + ".dcm");
        if (!QvTest::WriteDicom(original, image, QvTest::MakeSamples(image, image.instance))) return {};
        if (c.convert.empty()) {
            fs::copy_file(original, converted);
        } else {
            std::string command = c.convert;
            command.replace(command.find("IN"), 2, QvTest::Quoted(original));
            command.replace(command.find("OUT"), 3, QvTest::Quoted(converted));
            if (!QvTest::RunTool(command, converted.string() + ".log")) return {};
        }
        series.paths.push_back(converted.string());
        // The converted file is decoded, not the one it was made from, because lossy JPEG changes
        // the samples: the reader has to agree with DCMTK on what the file now holds.
        byInstance.emplace_back(image.instance, QvTest::DecodeWithDCMTK(converted));
    }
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
    ASSERT_EQ(series.paths.size(), size_t(c.files));
    DataProvider provider = OpenDICOMs(series.paths).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    const int planesPerFile = c.image.frames;
    EXPECT_EQ(provider.GetSize(), glm::ivec3(c.image.columns, c.image.rows, c.files > 1 ? c.files : planesPerFile));
    EXPECT_EQ(provider.GetDataType(), ExpectedType(c.image));
    EXPECT_EQ(int(provider.GetChannelsCount()), c.image.samples);
    for (int f = 0; f < c.files; ++f) {
        // Pixel data of odd length carry a padding byte.
        const size_t bytes = size_t(c.image.columns) * c.image.rows * c.image.samples * planesPerFile *
                             size_t(c.image.allocated / 8);
        // A short decode stops the test here; a longer one is cut to the wanted length below.
        // Thirteen by seven 8-bit RGB pixels take 273 bytes, so DCMTK may hand back 274, and the
        // extra byte must not reach the comparison.
        ASSERT_GE(series.decoded[size_t(f)].size(), bytes);
        const std::string reduced = QvTest::ReducePixels(series.decoded[size_t(f)].substr(0, bytes), c.image.allocated,
                                                         c.image.stored, c.image.signedSamples);
        if (c.files > 1) {
            EXPECT_EQ(PlaneBytes(provider, f), reduced) << "plane " << f;
            continue;
        }
        // Taken from the reduced data, because the reduction changes the bytes per sample: four
        // 12-bit frames of 13 by 7 are 728 bytes before it and 364 after, which gives 91 for each
        // frame.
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

// Enlarges a frame so that the limit of one kilobyte for each fragment (+fs 1) can take effect: 96
// by 64 16-bit samples are 12288 bytes before compression, whereas a 13 by 7 frame has only 182.
DicomImage Sized(DicomImage image, int columns, int rows) {
    image.columns = columns;
    image.rows = rows;
    return image;
}

// An empty command leaves the file as WriteDicom wrote it; dcmconv changes the transfer syntax,
// +ti to implicit little endian and +tb to explicit big endian. The last case leaves the offset
// table empty (-ot), so the frame boundaries have to be found without it. Names must be unique and
// made of letters, digits and underscores, since the lambda at the end turns them into gtest
// names.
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
        SeriesCase{"JpegLosslessMultiFrame", Image(16, 16, false, 1, 5), 1, "dcmcjpeg +e1 IN OUT"},
        SeriesCase{"JpegLosslessMultiFrameSigned12", Image(16, 12, true, 1, 4), 1, "dcmcjpeg +el IN OUT"},
        SeriesCase{"JpegExtendedMultiFrame12", Image(16, 12, false, 1, 3), 1, "dcmcjpeg +ee IN OUT"},
        SeriesCase{"JpegBaselineMultiFrameRgb", Image(8, 8, false, 3, 3), 1, "dcmcjpeg +eb IN OUT"},
        SeriesCase{"JpegMultiFrameFragmentsNoOffsets", Sized(Image(16, 16, false, 1, 4), 96, 64), 1,
                   "dcmcjpeg +e1 +fs 1 -ot IN OUT"}),
    [](const ::testing::TestParamInfo<SeriesCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// One set of JPEG 2000 files. With more than one file, frames has to be 1, as the test then
// compares only the first plane of each file.
struct J2kCase {
    const char* name;
    int components;
    int bits;
    bool signedSamples;
    int files;
    int frames;     // per file
    // The test tells only 1 from other values: anything else splits each code stream into two
    // fragments.
    int fragments;  // per frame
    const char* syntax;
    bool markerInOffsetTable = false;
};

void PrintTo(const J2kCase& c, std::ostream* out) { *out << c.name; }

// Planar samples of `bits`; the first ones are the extremes the reduction must get right.
std::string J2kSamples(const J2kCase& c, size_t pixels, int seed) {
    // Fills component after component, low byte first where a sample takes two bytes. The seed
    // shifts the sequence so that the planes of a case differ, and planes delivered in the wrong
    // order are noticed.
    std::string bytes;
    const size_t count = pixels * size_t(c.components);
    const int32_t maximum = (1 << c.bits) - 1;
    for (size_t i = 0; i < count; ++i) {
        // Signed values span -500 to 2999 and unsigned ones 0 to the maximum. With seed 0 and i =
        // 1, 2654435761 modulo 3500 is 761, which gives 261.
        int32_t v = c.signedSamples ? int32_t((i * 2654435761u + seed * 977u) % 3500u) - 500
                                    : int32_t((i * 2654435761u + seed * 977u) % uint32_t(maximum + 1));
        // Puts the lowest value of a signed plane in its first sample, and in an unsigned plane
        // the two highest: 4095 and 4094 for 12 bits.
        if (i == 0) v = c.signedSamples ? -500 : maximum;
        if (i == 1 && !c.signedSamples) v = maximum - 1;
        if (c.bits <= 8) {
            bytes += char(uint8_t(v));
        } else {
            bytes += char(v & 0xFF);
            bytes += char((v >> 8) & 0xFF);
        }
    }
    return bytes;
}

class DICOMJpeg2000Test : public ::testing::TestWithParam<J2kCase> {};

// Each frame is encoded to a code stream of its own, decoded by OpenJPEG's tool and brought to
// voxel form by J2kPlane; the same code stream then goes into a DICOM file. The planes that
// OpenDICOMs gives must equal those expected ones in instance order.
TEST_P(DICOMJpeg2000Test, PlanesEqualWhatOpenJPEGDecodes) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools) && QvTest::RequireTools(k_openjpegTools));
    const J2kCase& c = GetParam();
    QvTest::ScratchDir dir;
    const int width = 11, height = 6;
    const size_t pixels = size_t(width) * height;
    std::vector<std::string> paths;
    std::vector<std::pair<int, std::vector<std::string>>> expected;  // by instance: planes
    for (int f = 0; f < c.files; ++f) {
        DicomImage image;
        image.columns = width;
        image.rows = height;
        image.samples = c.components;
        image.allocated = c.bits > 8 ? 16 : 8;
        image.stored = c.bits;
        image.signedSamples = c.signedSamples;
        image.frames = c.frames;
        image.instance = c.files - f;
        std::vector<fs::path> fragments;
        std::vector<std::string> planes;
        for (int frame = 0; frame < c.frames; ++frame) {
            const fs::path j2k = dir / ("f" + std::to_string(f) + "_" + std::to_string(frame) + ".j2k");
            ASSERT_TRUE(QvTest::EncodeJ2k(j2k, J2kSamples(c, pixels, f * 10 + frame), width, height, c.components,
                                          c.bits, c.signedSamples));
            const std::string decoded = QvTest::DecodeWithOpenJPEG(j2k);
            ASSERT_FALSE(decoded.empty());
            planes.push_back(QvTest::J2kPlane(decoded, pixels, c.components, c.bits, c.signedSamples));
            if (c.fragments == 1) {
                fragments.push_back(j2k);
                continue;
            }
            // The code stream split in two fragments of even length, the second without a marker.
            const std::string stream = QvTest::ReadFileBytes(j2k);
            // Clearing the lowest bit rounds down to an even length: of 203 bytes, 100 go into the
            // first fragment and 103 into the second. An odd first fragment would need a padding
            // byte, which would land in the middle of the joined code stream.
            const size_t half = (stream.size() / 2) & ~size_t(1);
            QvTest::WriteFileBytes(j2k.string() + ".a", stream.substr(0, half));
            QvTest::WriteFileBytes(j2k.string() + ".b", stream.substr(half));
            fragments.push_back(j2k.string() + ".a");
            fragments.push_back(j2k.string() + ".b");
        }
        const fs::path path = dir / ("file" + std::to_string(f) + ".dcm");
        // Offsets 0 and 20479: the second's bytes are FF 4F, the code-stream marker.
        const fs::path table = dir / "table";
        // The explicit length 8 is needed because the table begins with a zero byte; without it
        // the string would end there and be empty. A reader that looks for the marker from the
        // start of the pixel data would meet these bytes before the first real code stream.
        if (c.markerInOffsetTable) QvTest::WriteFileBytes(table, std::string("\0\0\0\0\xFF\x4F\0\0", 8));
        ASSERT_TRUE(QvTest::WriteDicom(path, image, "", c.syntax, fragments, c.markerInOffsetTable ? table : fs::path()));
        paths.push_back(path.string());
        expected.emplace_back(image.instance, planes);
    }
    std::sort(expected.begin(), expected.end());

    DataProvider provider = OpenDICOMs(paths).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    const int depth = c.files > 1 ? c.files : c.frames;
    EXPECT_EQ(provider.GetSize(), glm::ivec3(width, height, depth));
    EXPECT_EQ(int(provider.GetChannelsCount()), std::min(c.components, 4));
    EXPECT_EQ(provider.GetDataType(), c.bits > 8 && c.bits != 12 ? ProjectIO::UINT16 : ProjectIO::UINT8);
    for (int z = 0; z < depth; ++z) {
        const std::string& want = c.files > 1 ? expected[size_t(z)].second[0] : expected[0].second[size_t(z)];
        EXPECT_EQ(PlaneBytes(provider, z), want) << "plane " << z;
    }
    // These exact values tell a scaling by 255/4095, cut to a whole number, from a plain shift:
    // 4094 scales to 254.9 and becomes 254, but 4094 >> 4 would be 255. The check rests on the two
    // samples that J2kSamples puts first and on a lossless code stream.
    if (c.bits == 12) {
        // 4095 and 4094 become 255 and 254.
        const std::string first = PlaneBytes(provider, 0);
        ASSERT_GE(first.size(), 2u);
        EXPECT_EQ(uint8_t(first[0]), 255);
        EXPECT_EQ(uint8_t(first[1]), 254);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CodeStreams, DICOMJpeg2000Test,
    ::testing::Values(J2kCase{"Grey8", 1, 8, false, 2, 1, 1, "JPEG2000LosslessOnly"},
                      J2kCase{"Grey12", 1, 12, false, 2, 1, 1, "JPEG2000LosslessOnly"},
                      J2kCase{"Signed16", 1, 16, true, 2, 1, 1, "JPEG2000"},
                      J2kCase{"Rgb8", 3, 8, false, 2, 1, 1, "JPEG2000LosslessOnly"},
                      J2kCase{"Grey10KeepsItsValues", 1, 10, false, 2, 1, 1, "JPEG2000LosslessOnly"},
                      J2kCase{"MultiFrame16", 1, 16, false, 1, 4, 1, "JPEG2000LosslessOnly"},
                      J2kCase{"FragmentedFrames", 1, 16, false, 1, 3, 2, "JPEG2000LosslessOnly"},
                      J2kCase{"MarkerInOffsetTable", 1, 16, false, 1, 2, 1, "JPEG2000LosslessOnly", true}),
    [](const ::testing::TestParamInfo<J2kCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Everything else stays at the DicomImage defaults. Several tests compare planes with the output
// of MakeSamples directly, so these defaults must remain a format whose samples reach the voxels
// unreduced.
DicomImage Grey16(int instance) {
    DicomImage image;
    image.columns = 9;
    image.rows = 5;
    image.instance = instance;
    return image;
}

// Seeds the samples with the instance number, so files with different instances hold different
// planes. EXPECT is used because ASSERT cannot return a path; a failed write is recorded and the
// path is returned all the same.
fs::path WriteGrey(const QvTest::ScratchDir& dir, const std::string& name, const DicomImage& image) {
    const fs::path path = dir / name;
    EXPECT_TRUE(QvTest::WriteDicom(path, image, QvTest::MakeSamples(image, image.instance)));
    return path;
}

// Damage shows up at one of two moments: for the first file when the series is opened, for a later
// file only when its plane is read. The test provokes both.
TEST(DICOMReaderFailureTest, UndecodableAndDamagedPixelDataAreReportedNeverReadAsZeros) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools) && QvTest::RequireTools(k_openjpegTools));
    QvTest::ScratchDir dir;
    const fs::path good = WriteGrey(dir, "a.dcm", Grey16(1));

    // Two samples a pixel cannot be a plane: a series that starts with such a file does not
    // open; one that holds it later gives no plane for it.
    DicomImage pairs = Grey16(2);
    pairs.samples = 2;
    pairs.allocated = pairs.stored = 8;
    const fs::path two = WriteGrey(dir, "two.dcm", pairs);
    {
        QvTest::LogRecorder log;
        EXPECT_FALSE(OpenDICOMs({two.string()}).IsOk());
        EXPECT_TRUE(log.Contains("one or three samples per pixel")) << log.Text();
    }
    {
        DataProvider provider = OpenDICOMs({good.string(), two.string()}).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        EXPECT_FALSE(PlaneBytes(provider, 0).empty());
        // Created after the open, so the message looked for below has to come from reading plane
        // 1.
        QvTest::LogRecorder log;
        EXPECT_TRUE(PlaneBytes(provider, 1).empty());
        EXPECT_TRUE(log.Contains("one or three samples per pixel")) << log.Text();
    }

    // A JPEG 2000 code stream cut short.
    const fs::path j2k = dir / "cut.j2k";
    DicomImage image = Grey16(3);
    image.columns = 64;
    image.rows = 64;
    ASSERT_TRUE(QvTest::EncodeJ2k(j2k, QvTest::MakeSamples(image, 3), 64, 64, 1, 16, false));
    const std::string stream = QvTest::ReadFileBytes(j2k);
    QvTest::WriteFileBytes(dir / "cut.part", stream.substr(0, stream.size() / 2 & ~size_t(1)));
    const fs::path cut = dir / "cut.dcm";
    ASSERT_TRUE(QvTest::WriteDicom(cut, image, "", "JPEG2000LosslessOnly", {dir / "cut.part"}));
    {
        QvTest::LogRecorder log;
        EXPECT_FALSE(OpenDICOMs({cut.string()}).IsOk());
        EXPECT_TRUE(log.Contains("[ERROR]")) << log.Text();
        EXPECT_TRUE(log.Contains("cannot be decoded")) << log.Text();
    }

    // A plane of another size than the first.
    DicomImage other = Grey16(5);
    other.columns = 10;
    const fs::path otherPath = WriteGrey(dir, "other.dcm", other);
    {
        DataProvider provider = OpenDICOMs({good.string(), otherPath.string()}).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        QvTest::LogRecorder log;
        EXPECT_TRUE(PlaneBytes(provider, 1).empty());
        EXPECT_TRUE(log.Contains("does not match the first plane")) << log.Text();
    }

    // A JPEG segment length of 0 before the frame header (the DICOM library would walk the
    // segments forever), in a single-frame and a multi-frame file.
    for (int frames : {1, 3}) {
        DicomImage jpeg = Grey16(6);
        jpeg.frames = frames;
        const fs::path plain = WriteGrey(dir, "zero" + std::to_string(frames) + ".orig", jpeg);
        const fs::path zero = dir / ("zero" + std::to_string(frames) + ".dcm");
        ASSERT_TRUE(QvTest::RunTool("dcmcjpeg +e1 " + QvTest::Quoted(plain) + " " + QvTest::Quoted(zero), dir / "z.log"));
        std::string file = QvTest::ReadFileBytes(zero);
        // The pattern is the JPEG start-of-image marker plus the first byte of the next marker.
        // That marker takes offsets 2 and 3, so its segment length sits at 4 and 5. A length
        // counts its own two bytes and is never below 2 in a valid stream, which makes 0
        // recognisable as damage. In the file with three frames, only the first match is changed.
        const size_t soi = file.find("\xFF\xD8\xFF");
        ASSERT_NE(soi, std::string::npos);
        file[soi + 4] = file[soi + 5] = '\0';
        QvTest::WriteFileBytes(zero, file);
        QvTest::LogRecorder log;
        EXPECT_FALSE(OpenDICOMs({zero.string()}).IsOk());
        EXPECT_TRUE(log.Contains("damaged before its frame header")) << log.Text();
    }

    // Pixel data cut short in an uncompressed file.
    std::string bytes = QvTest::ReadFileBytes(good);
    QvTest::WriteFileBytes(dir / "short.dcm", bytes.substr(0, bytes.size() - 10));
    {
        QvTest::LogRecorder log;
        EXPECT_FALSE(OpenDICOMs({(dir / "short.dcm").string()}).IsOk());
    }
    EXPECT_FALSE(OpenDICOMs({}).IsOk());
}

TEST(DICOMReaderTest, OnlyWholePlanesAreRead) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools));
    QvTest::ScratchDir dir;
    DataProvider provider = OpenDICOMs({WriteGrey(dir, "a.dcm", Grey16(1)).string()}).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // The first request spans two planes, the second leaves out column 0. The second lies wholly
    // inside the volume and is refused just because it is not a full plane.
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {9, 5, 2}, 0).Valid());
    EXPECT_FALSE(provider.ReadBlock({1, 0, 0}, {8, 5, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("Reading arbitrary block from dicom not supported"));
    EXPECT_FALSE(provider.ReadBlock({0, 0, 1}, {9, 5, 1}, 0).Valid());  // beyond the last plane
    EXPECT_TRUE(provider.ReadBlock({0, 0, 0}, {9, 5, 1}, 0).Valid());
}

TEST(DICOMReaderTest, OrderAndVoxelSizeComeFromInstanceNumbersAndSliceLocations) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools));
    QvTest::ScratchDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> planesByInstance(4);
    for (int instance : {3, 1, 2}) {
        DicomImage image = Grey16(instance);
        image.pixelSpacing = "0.5\\0.25";
        image.sliceThickness = "4";
        // The locations lie 2.5 apart, while the thickness is 4: the expected z size of 2.5 shows
        // that the distance between slices goes before the thickness.
        image.sliceLocation = instance == 1 ? "10" : instance == 2 ? "12.5" : "15";
        paths.push_back(WriteGrey(dir, "i" + std::to_string(instance) + ".dcm", image).string());
        planesByInstance[size_t(instance)] = QvTest::MakeSamples(image, instance);
    }
    DataProvider provider = OpenDICOMs(paths).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(9, 5, 3));
    // Holds the Pixel Spacing values in their stored order, so x is 0.5 here but 0.25 in the
    // physical size below.
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.25f, 2.5f));
    // In millimetres, Pixel Spacing holding the row spacing (y) first.
    const PhysicalVoxelSize physical = provider.GetPhysicalVoxelSize();
    EXPECT_EQ(physical.size, glm::vec3(0.25f, 0.5f, 2.5f));
    EXPECT_EQ(physical.unit, "mm");
    for (int z = 0; z < 3; ++z) EXPECT_EQ(PlaneBytes(provider, z), planesByInstance[size_t(z + 1)]) << z;

    // Equal slice locations: the slice thickness; without one, 1.
    std::vector<std::string> same;
    std::vector<std::string> bare;
    for (int instance : {1, 2}) {
        DicomImage image = Grey16(instance);
        image.pixelSpacing = "0.5\\0.5";
        image.sliceLocation = "7";
        // Written before sliceThickness is set, so the b files carry none, while the s files of
        // the same loop get 3. Setting the thickness earlier would give it to both series.
        bare.push_back(WriteGrey(dir, "b" + std::to_string(instance) + ".dcm", image).string());
        image.sliceThickness = "3";
        same.push_back(WriteGrey(dir, "s" + std::to_string(instance) + ".dcm", image).string());
    }
    EXPECT_EQ(OpenDICOMs(same).ValueOr({}).GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 3.0f));
    EXPECT_EQ(OpenDICOMs(bare).ValueOr({}).GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 1.0f));
    EXPECT_EQ(OpenDICOMs(same).ValueOr({}).GetPhysicalVoxelSize().size, glm::vec3(0.5f, 0.5f, 3.0f));
    // Neither a slice spacing nor a thickness: the slices' distance is not known.
    EXPECT_FALSE(OpenDICOMs(bare).ValueOr({}).GetPhysicalVoxelSize().Known());

    // Files without instance numbers or positions are all planes, in name order; a file
    // listed twice is refused.
    const fs::path n1 = WriteGrey(dir, "n1.dcm", Grey16(-1));
    DicomImage second = Grey16(-1);
    second.sliceLocation = "1";
    const fs::path n2 = dir / "n2.dcm";
    // Written without WriteGrey, because that would seed the samples with -1 as for n1 and make
    // the two planes equal, so that their order could not be checked.
    ASSERT_TRUE(QvTest::WriteDicom(n2, second, QvTest::MakeSamples(second, 9)));
    DataProvider unnumbered = OpenDICOMs({n2.string(), n1.string()}).ValueOr({});
    ASSERT_TRUE(unnumbered.Valid());
    EXPECT_FALSE(unnumbered.GetPhysicalVoxelSize().Known());  // no Pixel Spacing
    EXPECT_EQ(unnumbered.GetSize().z, 2);
    EXPECT_EQ(PlaneBytes(unnumbered, 0), QvTest::MakeSamples(Grey16(-1), -1));
    EXPECT_EQ(PlaneBytes(unnumbered, 1), QvTest::MakeSamples(second, 9));
    DICOMReader twice;
    // The repeated path is not next to its twin, so comparing neighbours of the list as given
    // would miss it. DICOMReader is used directly because the test reads the reason from
    // GetLastError.
    EXPECT_FALSE(twice.OpenFiles({paths[0], paths[1], paths[0]}).IsOk());
    EXPECT_NE(twice.GetLastError().find("listed twice"), std::string::npos) << twice.GetLastError();
}

TEST(DICOMReaderTest, DirectoryDescriptionFindsTheSeriesAndOpenDICOMsReadsIt) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools));
    QvTest::ScratchDir dir;
    // Two series interleaved in one folder; names in another order than instance numbers.
    std::vector<std::string> wanted(4);
    // Series 7 gets img9, img7 and img5, series 8 img8, img6 and img4, each with instances 1 to 3.
    // Name order is thus the reverse of instance order in both.
    for (int i = 0; i < 6; ++i) {
        DicomImage image = Grey16(1 + i / 2);
        image.series = i % 2 ? 8 : 7;
        const std::string name = "img" + std::to_string(9 - i) + ".dcm";
        const fs::path path = WriteGrey(dir, name, image);
        // The compressed file replaces the plain one under the same name, so the folder does not
        // hold an image twice. Process +e1 is lossless, which is why the planes can still be
        // compared with MakeSamples.
        ASSERT_TRUE(QvTest::RunTool("dcmcjpeg +e1 " + QvTest::Quoted(path) + " " + QvTest::Quoted(path.string() + ".j"),
                                    dir / "c.log"));
        fs::rename(path.string() + ".j", path);
        if (image.series == 8) wanted[size_t(image.instance)] = QvTest::MakeSamples(image, image.instance);
    }
    DirectoryDescription description;
    description.InspectByReferenceFile((dir / "img8.dcm").string());  // series 8
    ASSERT_EQ(description.GetFileType(), DirectoryDescription::DICOM);
    const std::vector<std::string> files = description.GetFileList();
    ASSERT_EQ(files.size(), 3u);
    DataProvider provider = OpenDICOMs(files).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(9, 5, 3));
    for (int z = 0; z < 3; ++z) EXPECT_EQ(PlaneBytes(provider, z), wanted[size_t(z + 1)]) << z;
}

// A file of the series that is cut short stays in the series, and the series is refused
// naming it: never a volume with a plane left out.
TEST(DICOMReaderTest, ASeriesWithADamagedFileIsRefusedNamingIt) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools));
    // How many bytes are cut from the end, and how many kept: in the pixel data, in the header.
    for (const auto& [what, cutBytes, keepBytes] : {std::tuple<const char*, size_t, size_t>{"cut in the pixel data", 20, 0},
                                                    {"cut in the header", 0, 200}}) {
        QvTest::ScratchDir dir;
        for (int instance = 1; instance <= 4; ++instance)
            WriteGrey(dir, "s" + std::to_string(instance) + ".dcm", Grey16(instance));
        const fs::path cut = dir / "s3.dcm";
        // A keepBytes of 0 means that cutBytes are taken off the end. A DICOM file starts with 128
        // bytes of preamble and the 4 bytes DICM, so 200 kept bytes leave 68 of the header.
        fs::resize_file(cut, keepBytes ? keepBytes : fs::file_size(cut) - cutBytes);
        DirectoryDescription description;
        description.InspectByReferenceFile((dir / "s1.dcm").string());
        ASSERT_EQ(description.GetFileType(), DirectoryDescription::DICOM) << what;
        const std::vector<std::string> files = description.GetFileList();
        EXPECT_EQ(files.size(), 4u) << what;
        const std::vector<std::string>& paths = files;
        DICOMReader reader;
        EXPECT_FALSE(reader.OpenFiles(paths).IsOk()) << what;
        // With position 0, rfind can match only at the start, so this asks whether the message
        // begins with the damaged file's path.
        EXPECT_EQ(reader.GetLastError().rfind(cut.string() + ": ", 0), 0u) << what << ": " << reader.GetLastError();
        EXPECT_FALSE(OpenDICOMs(paths).IsOk()) << what;
    }
}

TEST(DICOMReaderTest, ParallelReadersOfOneSeriesShareNothing) {
    ASSERT_TRUE(QvTest::RequireTools(k_dcmtkTools));
    QvTest::ScratchDir dir;
    // Unsigned 16-bit samples are not reduced and a plane is 182 bytes, an even number, so decoded
    // can be compared below without ReducePixels or cutting off a padding byte.
    const Series series = MakeSeries(dir, SeriesCase{"lossless", Image(16, 16, false), 4, "dcmcjpeg +e1 IN OUT"});
    ASSERT_EQ(series.paths.size(), 4u);
    std::vector<DataProvider> readers;
    for (int r = 0; r < 3; ++r) readers.push_back(OpenDICOMs(series.paths).ValueOr({}));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Six threads use three readers, so each reader serves two threads at once. The lambda takes t
    // by value because the loop variable changes while threads run; the rest is held by reference
    // and must outlive them, hence the joins before the count is checked.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int z = 0; z < 4; ++z)
                    if (PlaneBytes(readers[size_t(t % 3)], z) != series.decoded[size_t(z)]) ++wrong;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

// Signed 16-bit samples as little-endian bytes.
std::string SignedPlane(const std::vector<int16_t>& values) {
    // The cast to uint16_t gives the two's complement pattern: -500 is 0xFE0C and is stored as 0C
    // FE.
    std::string bytes;
    for (int16_t v : values) {
        bytes += char(uint16_t(v) & 0xFF);
        bytes += char(uint16_t(v) >> 8);
    }
    return bytes;
}

}  // namespace

// Planes of a signed series with different minima: one offset for the whole series, so
// that equal source values are equal voxels in every plane and in the converted project,
// which records the offset in its metadata.
TEST(DICOMReaderTest, ASignedSeriesIsShiftedByOneOffsetRecordedInTheProject) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    DicomImage image;
    image.columns = 4;
    image.rows = 2;
    image.signedSamples = true;
    // The minima are -500 and -100, and 1000 stands at the second place in both. Shifting each
    // plane by its own minimum would turn 1000 into 1500 in one and 1100 in the other.
    const std::vector<std::vector<int16_t>> planes = {{-500, 1000, 0, 7, 1, 2, 3, 4}, {-100, 1000, 0, 7, 5, 6, 7, 8}};
    std::vector<std::string> paths;
    for (size_t z = 0; z < planes.size(); ++z) {
        image.instance = int(z) + 1;
        const fs::path path = dir / ("signed" + std::to_string(z) + ".dcm");
        ASSERT_TRUE(QvTest::WriteDicom(path, image, SignedPlane(planes[z])));
        paths.push_back(path.string());
    }
    DataProvider provider = OpenDICOMs(paths).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    // Half of the 16-bit range, so that any signed sample fits: -500 is stored as 32268.
    EXPECT_EQ(provider.GetValueOffset(), 32768);
    for (int z = 0; z < 2; ++z) {
        const std::string bytes = PlaneBytes(provider, z);
        ASSERT_EQ(bytes.size(), 16u);
        for (size_t i = 0; i < planes[size_t(z)].size(); ++i) {
            // The bytes pass through uint8_t, since a plain char may be signed and would spread
            // its sign bit over the upper byte.
            const uint16_t stored = uint16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
            EXPECT_EQ(int(stored) - 32768, planes[size_t(z)][i]) << "plane " << z << " pixel " << i;
        }
    }
    {
        ConversionDriver driver;
        driver.SetInput(provider);
        driver.SetOutput(QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "ct")));
        (void)driver.Start();
        ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    }
    ProjectIO::Project project = QvTest::OpenProjectLogged(dir / "ct");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    // The default of 0 differs from 32768, so a missing entry makes the test fail.
    EXPECT_EQ(project.GetDBAccessor().ReadValue(ProjectIO::k_valueOffsetKey, 0.0f), 32768.0f);
    const Raster finest = ProjectIO::GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(0.0f),
                                                    glm::vec3(4.0f, 2.0f, 2.0f), true);
    ASSERT_TRUE(finest.Valid());
    const auto voxel = [&](int x, int y, int z) { return *reinterpret_cast<const uint16_t*>(finest.GetScanLinePtr(y, z) + 2 * x); };
    EXPECT_EQ(voxel(1, 0, 0), voxel(1, 0, 1));  // 1000 in both planes
    // The sum is 33768: the project holds the shifted value, and a reader of it needs the recorded
    // offset to get back to 1000.
    EXPECT_EQ(voxel(1, 0, 0), 1000 + 32768);
}
