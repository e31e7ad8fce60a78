// DICOM series written by pydicom (pydicomseries.py): the planes' order, every voxel against
// pydicom's own pixel_array, the sizes and windows the reader states, and the files it must
// refuse naming the file and the reason.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dicomtools.h"
#include "voxels/dicomreader.h"
#include "voxels/directorydescription.h"

namespace {

namespace fs = std::filesystem;

struct PydicomCase {
    bool refused = false;
    int allocated = 16, stored = 16;
    bool signedSamples = false, inverted = false;
    glm::ivec3 shape{0};  // x, y, z
    std::vector<std::string> files;
    std::vector<int64_t> values;  // pydicom's pixel_array, plane by plane
};

// Writes the case with pydicom; false (the test fails) when the writer does.
bool WritePydicomCase(const std::string& name, const fs::path& folder, PydicomCase& expected) {
    const std::string script = std::string(QV_VOXELS_TEST_DIR) + "/pydicomseries.py";
    if (!QvTest::RunTool("/usr/bin/python3 " + QvTest::Quoted(script) + " " + name + " " + QvTest::Quoted(folder),
                         folder.string() + ".log"))
        return false;
    std::ifstream text(folder / "expected.txt");
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "refused") in >> expected.refused;
        if (key == "bits") in >> expected.allocated >> expected.stored;
        if (key == "signed") in >> expected.signedSamples;
        if (key == "inverted") in >> expected.inverted;
        if (key == "shape") in >> expected.shape.z >> expected.shape.y >> expected.shape.x;
        if (key == "file") expected.files.push_back(line.substr(5));
    }
    const std::string raw = QvTest::ReadFileBytes(folder / "expected.raw");
    expected.values.resize(raw.size() / 8);
    if (!raw.empty()) memcpy(expected.values.data(), raw.data(), raw.size());
    return !expected.files.empty();
}

// What the reader delivers for pydicom's value: signed samples by half the stored range,
// MONOCHROME1 turned over, 12 stored bits reduced to bytes unless kept.
int64_t PydicomDelivered(const PydicomCase& e, int64_t v, bool keep) {
    const int64_t top = (int64_t(1) << e.stored) - 1;
    if (e.signedSamples) v += int64_t(1) << (e.stored - 1);
    if (e.inverted) v = top - v;
    if (e.stored == 12 && !keep) v = int64_t(float(v) * 0.062271f);
    return v;
}

// Every voxel of every plane against pydicom's reading; the first difference is reported.
void ExpectPydicomVoxels(DataProvider& provider, const PydicomCase& e, bool keep) {
    const glm::ivec3 size = provider.GetSize();
    ASSERT_EQ(size, e.shape);
    ASSERT_EQ(e.values.size(), size_t(size.x) * size.y * size.z);
    size_t k = 0;
    for (int z = 0; z < size.z; ++z) {
        Raster plane = provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, 0);
        ASSERT_TRUE(plane.Valid()) << "plane " << z << ": " << provider.GetLastError();
        const bool wide = plane.GetBytesPerVoxel() == 2;
        for (int y = 0; y < size.y; ++y) {
            const uint8_t* row = plane.GetScanLinePtr(y, 0);
            for (int x = 0; x < size.x; ++x, ++k) {
                const int64_t got = wide ? int64_t(row[2 * x] | (row[2 * x + 1] << 8)) : int64_t(row[x]);
                const int64_t want = PydicomDelivered(e, e.values[k], keep);
                if (got != want) {
                    ADD_FAILURE() << "voxel (" << x << ", " << y << ", " << z << "): " << got << ", pydicom "
                                  << e.values[k] << " -> " << want;
                    return;
                }
            }
        }
    }
}

struct PydicomReadCase {
    const char* name;
    ProjectIO::DataType type;
    glm::vec3 physical;  // mm; 0: not stated
};

// gtest names a case by the writer's name, with underscores.
template <typename Case>
std::string PydicomCaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class DICOMPydicomSeries : public ::testing::TestWithParam<PydicomReadCase> {};

// Each series opens with its planes in order (the file names are not their order), every voxel
// as pydicom reads it.
TEST_P(DICOMPydicomSeries, PlanesAreInOrderAndEqualPydicomsReading) {
    const PydicomReadCase& c = GetParam();
    QvTest::ScratchDir dir;
    PydicomCase e;
    ASSERT_TRUE(WritePydicomCase(c.name, dir / "case", e));
    // The reader is given the files in name order, as a folder lists them.
    std::vector<std::string> listed = e.files;
    std::sort(listed.begin(), listed.end());
    auto reader = std::make_shared<DICOMReader>();
    ASSERT_TRUE(reader->OpenFiles(listed).IsOk()) << reader->GetLastError();
    DataProvider provider(reader);
    EXPECT_EQ(provider.GetDataType(), c.type);
    ExpectPydicomVoxels(provider, e, false);
    const PhysicalVoxelSize physical = provider.GetPhysicalVoxelSize();
    if (c.physical.z > 0) {
        EXPECT_EQ(physical.size, c.physical);
        EXPECT_EQ(physical.unit, "mm");
    }
    // The folder makes the same series, in the same order.
    DirectoryDescription description;
    description.InspectByReferenceFile(listed.back());
    EXPECT_EQ(description.GetFileType(), DirectoryDescription::DICOM);
    if (e.files.size() > 1) {
        EXPECT_EQ(description.GetFileList(), e.files);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DICOMPydicomSeries,
    ::testing::Values(PydicomReadCase{"no-instance-numbers", ProjectIO::UINT16, {0.5f, 0.5f, 2.0f}},
                      PydicomReadCase{"repeated-numbers", ProjectIO::UINT16, {0.5f, 0.5f, 1.5f}},
                      PydicomReadCase{"numbers-against-positions", ProjectIO::UINT16, {0.5f, 0.5f, 2.0f}},
                      PydicomReadCase{"neither-numbers-nor-positions", ProjectIO::UINT16, {}},
                      PydicomReadCase{"two-series-one-number", ProjectIO::UINT16, {0.5f, 0.5f, 2.0f}},
                      // Positions 1 mm apart: the spacing (and its unit) is known.
                      PydicomReadCase{"twelve-bits", ProjectIO::UINT8, {0.5f, 0.5f, 1.0f}},
                      PydicomReadCase{"signed-ct", ProjectIO::UINT16, {0.5f, 0.5f, 1.0f}},
                      PydicomReadCase{"monochrome1", ProjectIO::UINT16, {}},
                      PydicomReadCase{"monochrome1-8", ProjectIO::UINT8, {}},
                      PydicomReadCase{"dose-grid", ProjectIO::UINT16, {0.5f, 0.5f, 5.0f}},
                      PydicomReadCase{"rle", ProjectIO::UINT16, {0.5f, 0.5f, 1.0f}},
                      PydicomReadCase{"deflated", ProjectIO::UINT16, {0.5f, 0.5f, 1.0f}}),
    PydicomCaseName<PydicomReadCase>);

// 12 stored bits: reduced to bytes by default (and said), kept exactly when asked; a signed
// series' value offset (where its 0 lies) is reduced with its samples: 2048 becomes 127.
TEST(DICOMPydicomTest, TwelveBitsAreReducedUnlessKept) {
    for (const char* name : {"twelve-bits", "signed-twelve-bits"}) {
        SCOPED_TRACE(name);
        QvTest::ScratchDir dir;
        PydicomCase e;
        ASSERT_TRUE(WritePydicomCase(name, dir / "case", e));
        for (bool keep : {false, true}) {
            auto reader = std::make_shared<DICOMReader>();
            reader->SetKeepStoredBits(keep);
            ASSERT_TRUE(reader->OpenFiles(e.files).IsOk()) << reader->GetLastError();
            EXPECT_EQ(reader->GetReducedFromBits(), keep ? 0 : 12);
            EXPECT_EQ(reader->GetValueOffset(), !e.signedSamples ? 0 : keep ? 2048 : 127);
            DataProvider provider(reader);
            EXPECT_EQ(provider.GetDataType(), keep ? ProjectIO::UINT16 : ProjectIO::UINT8);
            ExpectPydicomVoxels(provider, e, keep);
        }
    }
}

// Window Center 40 and Width 400 of a signed CT series, in stored voxel values: the samples
// are stored 32768 higher.
TEST(DICOMPydicomTest, ASignedSeriesStatesItsWindowInStoredValues) {
    QvTest::ScratchDir dir;
    PydicomCase e;
    ASSERT_TRUE(WritePydicomCase("signed-ct", dir / "case", e));
    auto reader = std::make_shared<DICOMReader>();
    ASSERT_TRUE(reader->OpenFiles(e.files).IsOk());
    EXPECT_EQ(reader->GetValueOffset(), 32768);
    float lower = 0, upper = 0;
    ASSERT_TRUE(DataProvider(reader).GetStatedWindow(lower, upper));
    EXPECT_FLOAT_EQ(lower, 32768.0f - 160.0f);
    EXPECT_FLOAT_EQ(upper, 32768.0f + 240.0f);
    // A series that states none has none.
    PydicomCase plain;
    ASSERT_TRUE(WritePydicomCase("rle", dir / "plain", plain));
    DICOMReader other;
    ASSERT_TRUE(other.OpenFiles(plain.files).IsOk());
    EXPECT_FALSE(other.GetStatedWindow(lower, upper));
}

struct PydicomRefusedCase {
    const char* name;
    const char* reason;  // part of the error, which also names the file
};

class DICOMPydicomRefused : public ::testing::TestWithParam<PydicomRefusedCase> {};

// Damaged, short and overlapping files are refused with the file and the reason, never read
// from uninitialised memory or as zeros.
TEST_P(DICOMPydicomRefused, IsRefusedNamingTheFileAndWhy) {
    const PydicomRefusedCase& c = GetParam();
    QvTest::ScratchDir dir;
    PydicomCase e;
    ASSERT_TRUE(WritePydicomCase(c.name, dir / "case", e));
    ASSERT_TRUE(e.refused);
    DICOMReader reader;
    EXPECT_FALSE(reader.OpenFiles(e.files).IsOk());
    const std::string error = reader.GetLastError();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(fs::path(e.files.back()).filename().string()), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DICOMPydicomRefused,
    ::testing::Values(PydicomRefusedCase{"one-position-twice", "lie at the same position"},
                      PydicomRefusedCase{"plane-missing", "lie 4 mm apart along the slice normal, the others 2 mm"},
                      PydicomRefusedCase{"gantry-tilt", "not along the slice normal (a gantry tilt"},
                      PydicomRefusedCase{"two-orientations", "another orientation than"},
                      PydicomRefusedCase{"two-multi-frame-files", "holds 3 frames, and the series 2 files"},
                      PydicomRefusedCase{"palette-colour", "its colour model PALETTE COLOR is not supported"},
                      PydicomRefusedCase{"rle-segment-short", "frame 0: RLE segment 0 decodes to 100 of the 4096 bytes"},
                      PydicomRefusedCase{"rle-frames-missing", "1 fragment(s) for 64 frame(s)"},
                      PydicomRefusedCase{"jpeg-smaller-than-header", "JPEG frame 0 is 8 x 8 pixels"},
                      PydicomRefusedCase{"deflated-huge-image", "shorter than the image size"}),
    PydicomCaseName<PydicomRefusedCase>);

// A 16 x 16 image in a deflated pixel data element of 64 MiB: only the image's bytes are
// inflated. Measured in a child process of its own, whose peak memory is its own.
TEST(DICOMPydicomTest, DeflatedPixelDataAreInflatedOnlyAsFarAsTheImage) {
    QvTest::ScratchDir dir;
    PydicomCase e;
    ASSERT_TRUE(WritePydicomCase("deflated-long-pixel-data", dir / "case", e));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        DataProvider provider = OpenDICOMs(e.files).ValueOr({});
        Raster plane = provider.Valid() ? provider.ReadBlock({0, 0, 0}, {16, 16, 1}, 0) : Raster();
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss in KiB: the peak may not grow by as much as the element holds.
        _exit(!plane.Valid() ? 1 : after.ru_maxrss - before.ru_maxrss > 32 * 1024 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the plane was not read; 2: the peak memory grew by more than 32 MiB";
    DataProvider provider = OpenDICOMs(e.files).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    ExpectPydicomVoxels(provider, e, false);
}

}  // namespace
