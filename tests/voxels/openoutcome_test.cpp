// What the reader factories and the provider's reads answer when they fail: a status whose
// message names the file, never an empty provider or raster without a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/czireader.h"
#include "voxels/dicomreader.h"
#include "voxels/hdf5reader.h"
#include "voxels/jpegreader.h"
#include "voxels/lifreader.h"
#include "voxels/pngreader.h"
#include "voxels/tiffreader.h"
#include "imagefixtures.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"

namespace {

using QvTest::MakePage;
using QvTest::ScratchDir;

// Gives factories with different parameters one call shape, a single path, so that one loop can
// run the same checks on all of them.
struct Factory {
    const char* name;
    std::function<KZ::Result<DataProvider>(const std::string&)> open;
};

// Built on the first call and kept for the rest of the run. Factories that take a list receive a
// list of one path, so the path in the message can be compared in the same way for each.
const std::vector<Factory>& Factories() {
    static const std::vector<Factory> factories = {
        {"TIFF", [](const std::string& p) { return OpenTIFF(p); }},
        {"TIFF series", [](const std::string& p) { return OpenTIFFs({p}, false); }},
        {"PNG", [](const std::string& p) { return OpenPNGs({p}); }},
        {"JPEG", [](const std::string& p) { return OpenJPEGs({p}); }},
        {"DICOM", [](const std::string& p) { return OpenDICOMs({p}); }},
        {"Imaris", [](const std::string& p) { return OpenHDF5(p); }},
        {"CZI", [](const std::string& p) { return OpenCZI(p); }},
        {"LIF", [](const std::string& p) { return OpenLIF(p); }},
    };
    return factories;
}

TEST(ReaderOpenOutcomeTest, RefusedFilesAnswerTheirReasonNamingTheFile) {
    ScratchDir dir;
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    const std::string junk = (dir / "junk.bin").string();
    // Three hundred equal bytes give the file content without a header that any of these formats
    // would accept, so the refusal comes from parsing and not from an empty file.
    QvTest::WriteFileBytes(junk, std::string(300, 'j'));
    // This path is never written, which covers the failure to open beside the failure to parse.
    const std::string missing = (dir / "missing.bin").string();
    for (const Factory& f : Factories()) {
        for (const std::string& path : {junk, missing}) {
            KZ::Result<DataProvider> opened = f.open(path);
            ASSERT_FALSE(opened.IsOk()) << f.name << " " << path;
            // The whole path is searched for, not just the file name, so a message that shortens
            // it fails here.
            EXPECT_NE(opened.GetStatus().GetMessage().find(path), std::string::npos)
                << f.name << ": " << opened.GetStatus().ToString();
            EXPECT_FALSE(KZ::UserMessage(opened.GetStatus()).empty()) << f.name;
        }
    }
}

TEST(ReaderOpenOutcomeTest, AnEmptyListIsABadArgumentAndAGoodFileOpens) {
    ScratchDir dir;
    QvTest::LogRecorder log;
    // Only the factories that take a list can be given an empty one. With no file there is no name
    // to report, so the status code is checked instead of the message.
    for (KZ::Result<DataProvider> opened : {OpenTIFFs({}, false), OpenPNGs({}), OpenJPEGs({}), OpenDICOMs({})})
        EXPECT_EQ(opened.GetStatus().GetCode(), KZ::Status::Code::InvalidArgument) << opened.GetStatus().ToString();

    const std::string good = (dir / "good.tif").string();
    ASSERT_TRUE(QvTest::WriteTiff(good, {MakePage(12, 9, 1, 8, 1)}));
    KZ::Result<DataProvider> opened = OpenTIFF(good);
    ASSERT_TRUE(opened.IsOk()) << opened.GetStatus().ToString();
    // One page of 12 x 9 becomes a volume with a depth of 1.
    EXPECT_EQ(opened->GetSize(), glm::ivec3(12, 9, 1));
    // A layout the reader does not follow is a refusal of its own kind.
    const std::string signedFile = (dir / "signed.tif").string();
    // Signed 16-bit samples in a file that is otherwise well formed, so the code has to tell an
    // unsupported layout from a damaged file.
    ASSERT_TRUE(QvTest::WriteTiff(signedFile, {MakePage(8, 8, 1, 16, 2, SAMPLEFORMAT_INT)}));
    EXPECT_EQ(OpenTIFF(signedFile).GetStatus().GetCode(), KZ::Status::Code::NotSupported);
}

// A series whose second file goes after the open: the read of its plane answers why, naming
// that file, and so does the conversion that needed it.
TEST(ReaderOpenOutcomeTest, ReadsAnswerTheReaderReason) {
    ScratchDir dir;
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    const std::vector<std::string> paths = {(dir / "v0.tif").string(), (dir / "v1.tif").string()};
    // One page per file, so plane 0 comes from v0.tif and plane 1 from v1.tif.
    for (int z = 0; z < 2; ++z) ASSERT_TRUE(QvTest::WriteTiff(paths[size_t(z)], {MakePage(16, 8, 1, 8, z)}));
    KZ::Result<DataProvider> opened = OpenTIFFs(paths, false);
    ASSERT_TRUE(opened.IsOk()) << opened.GetStatus().ToString();
    // The provider is copied out of the result because the reads below and the conversion both use
    // it.
    DataProvider series = *opened;

    KZ::Result<Raster> first = series.Read({0, 0, 0}, {16, 8, 1}, 0);
    ASSERT_TRUE(first.IsOk()) << first.GetStatus().ToString();
    EXPECT_EQ(first->GetSize(), glm::ivec3(16, 8, 1));
    // Three rows starting at row 2 of plane 0, hence a raster 16 wide and 3 high.
    KZ::Result<Raster> band = series.ReadBand(2, 3, 0, 0);
    ASSERT_TRUE(band.IsOk()) << band.GetStatus().ToString();
    EXPECT_EQ(band->GetSize(), glm::ivec3(16, 3, 1));

    // The reads so far asked for plane 0 only, so plane 1 has not been requested before its file
    // disappears.
    std::filesystem::remove(paths[1]);
    KZ::Result<Raster> gone = series.Read({0, 0, 1}, {16, 8, 1}, 0);
    ASSERT_FALSE(gone.IsOk());
    // Only the file name is searched for here, and it must be the second one: naming the first
    // file of the series would hide which plane failed.
    EXPECT_NE(gone.GetStatus().GetMessage().find("v1.tif"), std::string::npos) << gone.GetStatus().ToString();
    std::vector<unsigned char> row(16);
    // One row of plane 1 into a caller's buffer: 16 pixels of one 8-bit channel fill exactly 16
    // bytes. This path returns a plain status, so the reason has to travel without a raster.
    const KZ::Status into = series.ReadInto(0, 1, 1, 0, {{0, 16, row.data(), row.size()}});
    EXPECT_NE(into.GetMessage().find("v1.tif"), std::string::npos) << into.ToString();

    KZ::Result<ProjectIO::Project> created = ProjectIO::CreateProject(dir.Path(), "p");
    ASSERT_TRUE(created.IsOk()) << created.GetStatus().ToString();
    ProjectIO::Project project = *created;
    ConversionDriver driver;
    driver.SetInput(series);
    driver.SetOutput(project);
    // Plane 0 can still be read, so the conversion has to stop at plane 1 and pass on the reader's
    // reason instead of one of its own.
    const KZ::Status converted = driver.Start();
    ASSERT_FALSE(converted.IsOk());
    EXPECT_NE(converted.GetMessage().find("v1.tif"), std::string::npos) << converted.ToString();
    // The driver keeps the outcome after Start returns, and it must carry the same message as the
    // returned status.
    EXPECT_EQ(driver.GetOutcome().GetMessage(), converted.GetMessage());
}

TEST(ReaderOpenOutcomeTest, AProviderWithoutAReaderSaysSo) {
    QvTest::LogRecorder log;
    // Default constructed, so it has no reader. All three ways of reading must answer with a
    // status here and not reach for the absent reader.
    DataProvider empty;
    EXPECT_EQ(empty.Read({0, 0, 0}, {1, 1, 1}, 0).GetStatus().GetCode(), KZ::Status::Code::InvalidArgument);
    EXPECT_EQ(empty.ReadBand(0, 1, 0, 0).GetStatus().GetCode(), KZ::Status::Code::InvalidArgument);
    EXPECT_EQ(empty.ReadInto(0, 1, 0, 0, {}).GetCode(), KZ::Status::Code::InvalidArgument);
}

}  // namespace
