// Projects made from every format the command line takes: each equals, voxel for voxel, what
// the format's reader gives; the other formats are answered "Unsupported file type." and
// leave nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "voxels/cziwriter.h"
#include "voxels/dicomtools.h"
#include "voxels/imagefixtures.h"
#include "voxels/imarisfixture.h"
#include "voxels/lifwriter.h"
#include "ipc/createproject.h"
#include "ipc/projectreaders.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "kzframework/kzresult.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;

// Each test writes files into the scratch folder, calls Run to make a project from one of them,
// then calls ExpectEqualsReader with the same reference, name and timeSeries. The two meet only on
// disk, at out/name/name.qvg, so a name that differs between the calls opens no project.
class CreateProjectReadersTest : public ::testing::Test {
protected:
    // Clears the texts of the previous call first, so that front, back and size of m_texts speak
    // of this call alone. Tests that call Run several times depend on that.
    bool Run(const std::string& reference, const std::string& name, bool timeSeries = false) {
        m_texts.clear();
        Ipc::CreateProjectRequest request =
            Ipc::CreateProjectRequest::FromFields({reference, (m_dir / "out").string(), name});
        // Without this flag RunCreateProject answers a LIF file with another refusal, as the end
        // of OtherFormatsAreUnsupportedAndLeaveNothing shows.
        request.m_anyReader = true;
        request.m_timeSeries = timeSeries;
        const KZ::Status made =
            Ipc::RunCreateProject(request, [&](const std::string& text) { m_texts.push_back(text); });
        // The refusal is the last text, as the command gives it.
        if (!made.IsOk()) m_texts.push_back(KZ::UserMessage(made));
        return made.IsOk();
    }
    // Ends each text with a newline, so a single refusal compares equal to its sentence plus "\n",
    // and a second text would break that equality.
    std::string Texts() const {
        std::string all;
        for (const auto& t : m_texts) all += t + "\n";
        return all;
    }
    // Every frame of the project equals the reader's voxels of the same series.
    void ExpectEqualsReader(const std::string& reference, const std::string& name, bool timeSeries = false) {
        // The file type and file list are worked out again from the reference, not taken from the
        // project, so the expected voxels come straight from the source files.
        DirectoryDescription description;
        description.InspectByReferenceFile(reference);
        DataProvider provider =
            Ipc::OpenProjectReader(description.GetFileType(), reference, description.GetFileList(), timeSeries)
                .ValueOr(DataProvider());
        // A reader that failed to open has become an empty DataProvider and stops here. An ASSERT
        // in this helper leaves only the helper: the test is marked failed, but its remaining
        // lines still run.
        ASSERT_TRUE(provider.Valid()) << reference;
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / name / (name + ".qvg"));
        ASSERT_FALSE(project.IsEmpty());
        const glm::ivec3 size = provider.GetSize();
        // The size is stored as floats and read with zero as the default, so a project without the
        // key fails here instead of passing unnoticed.
        ASSERT_EQ(glm::ivec3(project.GetDBAccessor().ReadValue("sourceVoxels", glm::vec3(0.0f))), size);
        ASSERT_EQ(project.GetFrameCount(), provider.GetFrameCount());
        for (int frame = 0; frame < provider.GetFrameCount(); ++frame) {
            // The whole volume is fetched as one block at the level equal to the pyramid height,
            // where a block of the source's size holds the source's own voxels.
            const Raster actual =
                ProjectIO::GetCustomBlock(project, frame, project.GetPyramidHeight(), glm::vec3(0), glm::vec3(size), true);
            ASSERT_TRUE(actual.Valid());
            // The per-plane readers give whole planes only.
            for (int z = 0; z < size.z; ++z) {
                // The expected raster holds one plane, so its rows are read at plane 0 below while
                // the project's block is read at plane z.
                const Raster expected = provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, frame);
                ASSERT_TRUE(expected.Valid());
                // Must come before the memcmp: the row length in bytes is taken from the expected
                // raster, and with a smaller voxel type in the project the comparison would run
                // past its row.
                ASSERT_EQ(actual.GetDataType(), expected.GetDataType());
                const size_t row = expected.GetScanLineSize();
                for (int y = 0; y < size.y; ++y)
                    ASSERT_EQ(std::memcmp(actual.GetScanLinePtr(y, z), expected.GetScanLinePtr(y, 0), row), 0)
                        << name << " frame " << frame << " row " << y << " plane " << z;
            }
        }
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    // Progress texts of the latest Run in the order they came, followed by the refusal if it
    // failed.
    std::vector<std::string> m_texts;
};

TEST_F(CreateProjectReadersTest, PngSeriesBecomesTheReadersVolume) {
    fs::create_directories(m_dir / "png");
    for (int z = 0; z < 4; ++z) {
        // 13 by 9 pixels of 16 bits, which is 26 bytes a row and 234 bytes a plane.
        std::vector<uint8_t> rows(size_t(13) * 9 * 2);
        // The bytes wrap at 256: byte 40 of plane 2 is 280 + 62 = 342, stored as 86. Neighbouring
        // bytes, rows and planes all differ, so a shifted row or swapped planes cannot compare
        // equal.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + z * 31);
        char name[32];
        snprintf(name, sizeof(name), "plane_%02d.png", z);
        ASSERT_TRUE(QvTest::WritePng((m_dir / "png" / name).string(), 13, 9, PNG_COLOR_TYPE_GRAY, 16, rows));
    }
    // Only one file is named; the other three must be found beside it, which the count in the
    // first text confirms.
    ASSERT_TRUE(Run((m_dir / "png" / "plane_00.png").string(), "pngs")) << Texts();
    EXPECT_EQ(m_texts.front(), "Found 4 file(s) from which to create the project.");
    EXPECT_EQ(m_texts.back(), "Finished creating project.");
    ExpectEqualsReader((m_dir / "png" / "plane_00.png").string(), "pngs");
}

// Names that vary in two numbers (a plane and a channel): the planes are the reference file's
// channel along the number with the most values, whichever comes first in the name; the user
// is told which files were left out, and a plane missing from that channel is named.
TEST_F(CreateProjectReadersTest, PngGridOfTwoNumbersBecomesTheReferencesPlanes) {
    struct Grid {
        const char* format;  // of z, then c
        bool zFirst;
        const char* reference;
        const char* missing;  // a file not written, or ""
    };
    // z takes four values and c two, so the planes run along z in every case. In the last case
    // z003_c2.png is still written, so only the reference's own channel has a gap.
    const Grid grids[] = {{"z%03d_c%d.png", true, "z001_c1.png", ""},
                          {"c%d_z%03d.png", false, "c2_z001.png", ""},
                          {"z%03d_c%d.png", true, "z001_c1.png", "z003_c1.png"}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.format + std::string(" ") + g.reference);
        // The index of the case, got from the element's address, gives each case its own folder so
        // that the files of one are not found by the next. The loop variable must stay a reference
        // for this subtraction to work.
        const fs::path folder = m_dir / "grid" / std::to_string(&g - grids);
        fs::create_directories(folder);
        for (int z = 1; z <= 4; ++z) {
            for (int c = 1; c <= 2; ++c) {
                char name[32];
                // The numbers are passed in the order the format prints them; swapped, they would
                // give names that match neither the reference nor the missing file.
                if (g.zFirst) snprintf(name, sizeof(name), g.format, z, c);
                else snprintf(name, sizeof(name), g.format, c, z);
                if (std::string(name) == g.missing) continue;
                // Every voxel names its file: 10 z + c.
                const std::vector<uint8_t> rows(size_t(5) * 3, uint8_t(10 * z + c));
                ASSERT_TRUE(QvTest::WritePng((folder / name).string(), 5, 3, PNG_COLOR_TYPE_GRAY, 8, rows));
            }
        }
        const std::string name = "grid" + std::to_string(&g - grids);
        ASSERT_TRUE(Run((folder / g.reference).string(), name)) << Texts();
        // Holds only for the references listed above: the one that starts with c is of channel 2,
        // the others of channel 1. A new case with another reference needs this line changed.
        const int channel = g.reference[0] == 'c' ? 2 : 1;
        const int planes = *g.missing ? 3 : 4;
        EXPECT_EQ(m_texts[0], "Found " + std::to_string(planes) + " file(s) from which to create the project.");
        EXPECT_NE(Texts().find("The file names vary in 2 numbers"), std::string::npos) << Texts();
        // The four files left out are those of the other channel, which is complete even in the
        // case with a missing plane.
        EXPECT_NE(Texts().find(std::string("other numbers are those of ") + g.reference +
                               "; the other 4 file(s) are left out"),
                  std::string::npos)
            << Texts();
        if (*g.missing) {
            EXPECT_NE(Texts().find("Plane 3 is missing"), std::string::npos) << Texts();
        }
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / name / (name + ".qvg"));
        ASSERT_FALSE(project.IsEmpty());
        const Raster voxels =
            ProjectIO::GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(0), glm::vec3(5, 3, planes), true);
        ASSERT_TRUE(voxels.Valid());
        // Counts planes in the project, while z counts the numbers in the file names. With
        // z003_c1.png missing, project plane 2 is file plane 4 and holds 41: the gap is closed,
        // not filled with an empty plane.
        int k = 0;
        for (int z = 1; z <= 4; ++z) {
            if (*g.missing && z == 3) continue;
            EXPECT_EQ(int(voxels.GetScanLinePtr(1, k++)[2]), 10 * z + channel) << "plane " << k - 1;
        }
    }
}

TEST_F(CreateProjectReadersTest, DicomSeriesBecomesTheReadersVolume) {
    if (!QvTest::RequireTools({"dump2dcm"})) GTEST_SKIP() << "DCMTK's dump2dcm is missing";
    fs::create_directories(m_dir / "dicom");
    for (int i = 0; i < 3; ++i) {
        QvTest::DicomImage image;
        image.columns = 11;
        image.rows = 7;
        // Instance numbers run 3, 2, 1 against the file names, so ordering by name and ordering by
        // instance give different volumes. The project has to agree with whichever the reader
        // uses.
        image.instance = 3 - i;
        image.pixelSpacing = "0.5\\0.5";
        image.sliceThickness = "2";
        const fs::path path = m_dir / "dicom" / ("slice" + std::to_string(i) + ".dcm");
        ASSERT_TRUE(QvTest::WriteDicom(path, image, QvTest::MakeSamples(image, i)));
        // The folder must hold nothing but the slices when the series is looked up. Removing a
        // file that does not exist is no error here.
        fs::remove(path.string() + ".pixels");
        fs::remove(path.string() + ".dump");
    }
    const std::string reference = (m_dir / "dicom" / "slice0.dcm").string();
    ASSERT_TRUE(Run(reference, "ct")) << Texts();
    ExpectEqualsReader(reference, "ct");
}

TEST_F(CreateProjectReadersTest, CziAndImarisFilesBecomeTheReadersVolumes) {
    QvTest::CziWriter czi;
    czi.TileImage(2);
    QvTest::WriteFileBytes(m_dir / "cells.czi", czi.Bytes());
    ASSERT_TRUE(Run((m_dir / "cells.czi").string(), "cells")) << Texts();
    ExpectEqualsReader((m_dir / "cells.czi").string(), "cells");

    QvTest::ImarisFixture ims;
    ims.size = {21, 14, 6};
    ims.extMax = {21.0f, 14.0f, 6.0f};
    ims.levels = 1;
    // More than one frame in a single file, without timeSeries, so that the comparison goes beyond
    // frame 0.
    ims.frames = 2;
    ims.channels = 1;
    ims.Write((m_dir / "stack.ims").string());
    ASSERT_TRUE(Run((m_dir / "stack.ims").string(), "stack")) << Texts();
    ExpectEqualsReader((m_dir / "stack.ims").string(), "stack");
}

TEST_F(CreateProjectReadersTest, TiffFilesAreTimeFramesWhenAskedFor) {
    fs::create_directories(m_dir / "t");
    for (int t = 0; t < 3; ++t) {
        char name[32];
        snprintf(name, sizeof(name), "t_%02d.tif", t);
        // Two pages a file make a volume of 12 x 8 x 2 for each frame. The last argument differs
        // for all six pages: 0 and 10, 1 and 11, 2 and 12.
        ASSERT_TRUE(QvTest::WriteTiff((m_dir / "t" / name).string(),
                                      {QvTest::MakePage(12, 8, 1, 8, t), QvTest::MakePage(12, 8, 1, 8, t + 10)}));
    }
    const std::string reference = (m_dir / "t" / "t_00.tif").string();
    ASSERT_TRUE(Run(reference, "movie", true)) << Texts();
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / "movie" / "movie.qvg");
    // The counts are spelled out because ExpectEqualsReader only compares the project with the
    // reader, and would pass if both grouped the files wrongly in the same way.
    EXPECT_EQ(project.GetFrameCount(), 3);
    EXPECT_EQ(glm::ivec3(project.GetDBAccessor().ReadValue("sourceVoxels", glm::vec3(0.0f))), glm::ivec3(12, 8, 2));
    ExpectEqualsReader(reference, "movie", true);
}

TEST_F(CreateProjectReadersTest, OtherFormatsAreUnsupportedAndLeaveNothing) {
    QvTest::LifWriter lif;
    QvTest::WriteFileBytes(m_dir / "scan.lif", lif.Bytes());
    QvTest::WriteFileBytes(m_dir / "notes.xyz", "not an image");
    // Begins with the signature of a BMP file, so name and first bytes agree and the format is
    // still refused.
    QvTest::WriteFileBytes(m_dir / "picture.bmp", std::string("BM") + std::string(62, '\0'));
    for (const char* file : {"scan.lif", "notes.xyz", "picture.bmp"}) {
        EXPECT_FALSE(Run((m_dir / file).string(), "nothing")) << file;
        // Equality, not a search: no progress text may come before the refusal.
        EXPECT_EQ(Texts(), "Unsupported file type.\n") << file;
        EXPECT_FALSE(fs::exists(m_dir / "out" / "nothing")) << file;
    }
    // The IPC channel keeps its own answer for every format but TIFF.
    m_texts.clear();
    // Repeats the steps of Run by hand, because Run always sets m_anyReader and this request must
    // go without it.
    const auto request = Ipc::CreateProjectRequest::FromFields({(m_dir / "scan.lif").string(), (m_dir / "out").string(), "x"});
    const KZ::Status made = Ipc::RunCreateProject(request, [&](const std::string& text) { m_texts.push_back(text); });
    if (!made.IsOk()) m_texts.push_back(KZ::UserMessage(made));
    EXPECT_FALSE(made.IsOk());
    EXPECT_EQ(Texts(), "The format of the specified files is not yet supported for project creation.\n");
}

TEST_F(CreateProjectReadersTest, AFileNamedAsAFormatItIsNotSaysWhatItsReaderFound) {
    // Named as DICOM or ND2, whose first look reads the contents: still unsupported, but the
    // reader of the format the name claims says why.
    QvTest::WriteFileBytes(m_dir / "scan.dcm", "a text file, not a DICOM data set");
    QvTest::WriteFileBytes(m_dir / "scan.nd2", "a text file, not an ND2 file");
    const std::pair<const char*, const char*> cases[] = {{"scan.dcm", "DICOM"}, {"scan.nd2", "ND2"}};
    for (const auto& [file, format] : cases) {
        const std::string path = (m_dir / file).string();
        EXPECT_FALSE(Run(path, "nothing")) << file;
        const std::string said =
            "Unsupported file type. The file \"" + path + "\" could not be read as " + format + " data";
        // An ASSERT, since the next line indexes the first text.
        ASSERT_EQ(m_texts.size(), 1u) << Texts();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the reader's own reason after it is left open.
        EXPECT_EQ(m_texts[0].rfind(said, 0), 0u) << Texts();
        EXPECT_FALSE(fs::exists(m_dir / "out" / "nothing")) << file;
    }
}

TEST_F(CreateProjectReadersTest, AFileItsReaderRefusesChangesNothing) {
    // The contents start with the CZI signature and then stop, so the refusal has to name CZI
    // data, and no project folder may remain.
    QvTest::WriteFileBytes(m_dir / "broken.czi", "ZISRAWFILE but nothing more");
    EXPECT_FALSE(Run((m_dir / "broken.czi").string(), "broken"));
    EXPECT_NE(Texts().find("could not be read as CZI data"), std::string::npos) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "broken"));
}

TEST_F(CreateProjectReadersTest, AnUnreadableOlympusFileSaysWhatItsLibraryFound) {
    // The pairs are written out as std::pair so that both deduce to the same type; bare braces
    // would not give the loop a list it can deduce.
    for (const auto& [file, format] : {std::pair{"scan.vsi", "VSI"}, std::pair{"scan.oir", "OIR"}}) {
        QvTest::WriteFileBytes(m_dir / file, "not an Olympus file");
        const std::string path = (m_dir / file).string();
        EXPECT_FALSE(Run(path, "nothing")) << file;
        // The path appears twice: once in the sentence about the file and once at the head of the
        // library's reason. Only the last text is checked, so progress texts before it are
        // allowed.
        EXPECT_EQ(m_texts.back(), "The file \"" + path + "\" could not be read as " + format + " data: " + path +
                                      ": the Olympus library could not open it.")
            << Texts();
        EXPECT_FALSE(fs::exists(m_dir / "out" / "nothing")) << file;
    }
}

}  // namespace
