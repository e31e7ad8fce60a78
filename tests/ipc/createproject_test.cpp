#include "ipc/createproject.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "voxels/imagefixtures.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/filelock.h"
#include "projectfileio/projectcontents.h"
#include "projectfileio/projectio.h"
#include "voxels/raster.h"
#include "support/testsupport.h"
#include "kzframework/kzresult.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;

class CreateProjectTest : public ::testing::Test {
protected:
    // A numbered series of single-page 16-bit TIFF files; answers the first.
    std::string WriteSeries(const std::string& folder, int count, uint32_t width = 40, uint32_t height = 30) {
        fs::create_directories(m_dir / folder);
        for (int z = 0; z < count; ++z) {
            m_pages.push_back(QvTest::MakePage(width, height, 1, 16, z));
            char name[32];
            snprintf(name, sizeof(name), "img_%03d.tif", z);
            EXPECT_TRUE(QvTest::WriteTiff((m_dir / folder / name).string(), {m_pages.back()}));
        }
        return (m_dir / folder / "img_000.tif").string();
    }
    Ipc::CreateProjectRequest Request(const std::string& reference, const std::string& name, const std::string& bits = "",
                                      const std::string& voxelSize = "") {
        return Ipc::CreateProjectRequest::FromFields({reference, (m_dir / "out").string(), name, bits, voxelSize});
    }
    bool Run(const Ipc::CreateProjectRequest& request) {
        m_texts.clear();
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
    // An existing project that a refused request must leave alone; its mask file (one of its
    // own, which a replacement removes) tells whether it was touched.
    void MakeExistingProject(const std::string& name) {
        ASSERT_TRUE(Run(Request(WriteSeries("old", 2), name)));
        QvTest::WriteFileBytes(m_dir / "out" / name / (name + ".qvk"), "mine");
    }
    bool ExistingProjectIntact(const std::string& name) {
        return fs::exists(m_dir / "out" / name / (name + ".qvk")) && fs::exists(m_dir / "out" / name / (name + ".qvg"));
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    std::vector<QvTest::TiffPage> m_pages;
    std::vector<std::string> m_texts;
};

TEST_F(CreateProjectTest, PostsItsTextsInOrderAndMakesAProjectThatReopens) {
    const std::string reference = WriteSeries("series", 5);
    ASSERT_TRUE(Run(Request(reference, "brain", "8", "0.5, 0.25,2"))) << Texts();
    ASSERT_GE(m_texts.size(), 4u);
    EXPECT_EQ(m_texts[0], "Found 5 file(s) from which to create the project.");
    EXPECT_EQ(m_texts[1], "Marked for downsampling to 8-bit.");
    for (size_t i = 2; i + 2 < m_texts.size(); ++i) {
        EXPECT_EQ(m_texts[i].rfind("Creating project: ", 0), 0u) << m_texts[i];
        EXPECT_NE(m_texts[i].find("% complete..."), std::string::npos);
    }
    EXPECT_EQ(m_texts[m_texts.size() - 2], "Finished creating project.");
    // The parts are repeated as they were sent, blanks included.
    EXPECT_EQ(m_texts.back(), "Voxel size set to (0.5,  0.25, 2).");

    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / "brain");
    ASSERT_FALSE(project.IsEmpty());
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(project.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.25f, 2.0f));
}

TEST_F(CreateProjectTest, SixteenBitSeriesKeepsEveryVoxel) {
    const std::string reference = WriteSeries("series", 6, 23, 17);
    ASSERT_TRUE(Run(Request(reference, "raw", "16"))) << Texts();
    EXPECT_EQ(m_texts.back(), "Finished creating project.");
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / "raw" / "raw.qvg");
    ASSERT_EQ(project.GetDataType(), ProjectIO::UINT16);
    const Raster r = ProjectIO::GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(0), glm::vec3(23, 17, 6), true);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 17; ++y)
            ASSERT_EQ(std::memcmp(r.GetScanLinePtr(y, z), m_pages[z].data.data() + size_t(y) * 23 * 2, 23 * 2), 0);
}

TEST_F(CreateProjectTest, BitDepthAndVoxelSizeAreParsedStrictly) {
    const std::string reference = WriteSeries("series", 1);
    struct Case {
        std::string bits, voxelSize;
        bool accepted, reduce;
    };
    const Case cases[] = {
        {"8", "", true, true},          {"", "", true, false},          {"16", "", true, false},
        {"32", "", true, false},        {"08", "", false, false},       {"8 ", "", false, false},
        {"12", "", false, false},       {"eight", "", false, false},    {"", "1,2,3", true, false},
        {"", " 1.5 ,2e1, +3", true, false}, {"", "1,2,3,junk", false, false}, {"", "1,2,3,", false, false},
        {"", "0x10,1,1", false, false}, {"", "1,2,3junk", false, false}, {"", "inf,1,1", false, false},
        {"", "nan,1,1", false, false},  {"", "0,1,1", false, false},    {"", "-1,1,1", false, false},
        {"", "1,,1", false, false},
    };
    for (const Case& c : cases) {
        Ipc::CreateProjectPlan plan;
        std::vector<std::string> texts;
        const KZ::Status planned = Ipc::PlanCreateProject(Request(reference, "x", c.bits, c.voxelSize), plan,
                                                          [&](const std::string& text) { texts.push_back(text); });
        if (!planned.IsOk()) texts.push_back(KZ::UserMessage(planned));
        const bool accepted = planned.IsOk();
        EXPECT_EQ(accepted, c.accepted) << "'" << c.bits << "' '" << c.voxelSize << "'";
        if (accepted) {
            EXPECT_EQ(plan.m_reduce, c.reduce) << "'" << c.bits << "'";
        }
        if (!accepted) {
            EXPECT_EQ(texts.size(), 1u);
        }
    }
    // A depth to keep must be the images' own.
    EXPECT_FALSE(Run(Request(reference, "x", "32")));
    EXPECT_NE(m_texts.back().find("does not match the images"), std::string::npos) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "x"));
}

TEST_F(CreateProjectTest, BadRequestsAreRefusedBeforeAnythingChanges) {
    MakeExistingProject("brain");
    const std::string reference = WriteSeries("series", 3);
    fs::create_directories(m_dir / "png");
    const std::vector<uint8_t> gray(16, 7);
    ASSERT_TRUE(QvTest::WritePng((m_dir / "png" / "p_000.png").string(), 4, 4, PNG_COLOR_TYPE_GRAY, 8, gray));
    struct Case {
        Ipc::CreateProjectRequest request;
        std::string text;
    };
    const Case cases[] = {
        {Request((m_dir / "nothere.tif").string(), "brain"),
         "The file at \"" + (m_dir / "nothere.tif").string() + "\" could not be found."},
        // A folder of planes is there, but is not the one image file the request names.
        {Request((m_dir / "series").string(), "brain"),
         "The file at \"" + (m_dir / "series").string() +
             "\" could not be found: it is a folder; give one image file of the series."},
        {Request((m_dir / "png" / "p_000.png").string(), "brain"),
         "The format of the specified files is not yet supported for project creation."},
        {Request(reference, "brain", "", "1,2"),
         "Voxel size was not applied; not enough comma-separated dimensions were found."},
        {Request(reference, "brain", "", "1,x,2"), "Voxel size was not applied; \"x\" is not a number from 1e-09 to 1000000."},
        {Request(reference, ".."), "The project name \"..\" cannot be used: it names a folder, not a project."},
        {Request(reference, ""), "The project name \"\" cannot be used: it is empty."},
        {Request(reference, "../brain"), "The project name \"../brain\" cannot be used: it contains a path separator."},
        {Request(reference, "/tmp/abs"), "The project name \"/tmp/abs\" cannot be used: it contains a path separator."},
        {Request(reference, std::string(300, 'n')),
         "The project name \"" + std::string(300, 'n') + "\" cannot be used: it is longer than 200 bytes."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.request));
        ASSERT_EQ(m_texts.size(), 1u) << Texts();
        EXPECT_EQ(m_texts[0], c.text);
        EXPECT_TRUE(ExistingProjectIntact("brain")) << c.text;
    }
}

TEST_F(CreateProjectTest, SeriesThatBreaksPartWayLeavesNoProject) {
    const std::string reference = WriteSeries("series", 6);
    // The fifth file is cut short: its plane cannot be read.
    const fs::path broken = m_dir / "series" / "img_004.tif";
    fs::resize_file(broken, fs::file_size(broken) / 2);
    EXPECT_FALSE(Run(Request(reference, "broken")));
    EXPECT_EQ(m_texts.front(), "Found 6 file(s) from which to create the project.");
    EXPECT_EQ(m_texts.back().rfind("Creating the project failed: ", 0), 0u) << Texts();
    // The user learns which file is at fault, not only which plane was missing.
    EXPECT_NE(m_texts.back().find("img_004.tif"), std::string::npos) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "broken"));
    EXPECT_FALSE(ProjectIO::IsAProjectFile(m_dir / "out" / "broken"));
}

TEST_F(CreateProjectTest, TargetThatIsAFileIsAClearError) {
    const std::string reference = WriteSeries("series", 2);
    QvTest::WriteFileBytes(m_dir / "afile", "x");
    const auto request = Ipc::CreateProjectRequest::FromFields({reference, (m_dir / "afile").string(), "p"});
    EXPECT_FALSE(Run(request));
    EXPECT_EQ(m_texts.back(), "The project cannot be created in \"" + (m_dir / "afile").string() +
                                  "\": the folder is not writable.");
}

TEST_F(CreateProjectTest, ReadOnlyTargetIsAClearError) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string reference = WriteSeries("series", 2);
    fs::create_directories(m_dir / "readonly");
    fs::permissions(m_dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    const auto request = Ipc::CreateProjectRequest::FromFields({reference, (m_dir / "readonly").string(), "p"});
    EXPECT_FALSE(Run(request));
    EXPECT_NE(m_texts.back().find("not writable"), std::string::npos);
    fs::permissions(m_dir / "readonly", fs::perms::owner_all);
}

// Signed samples have no unsigned voxel type to go to without shifting every value: the
// series is refused with its reason and nothing is made.
TEST_F(CreateProjectTest, SignedSixteenBitSeriesIsRefusedWithItsReason) {
    fs::create_directories(m_dir / "signed");
    for (int z = 0; z < 2; ++z)
        ASSERT_TRUE(QvTest::WriteTiff((m_dir / "signed" / ("s_00" + std::to_string(z) + ".tif")).string(),
                                      {QvTest::MakePage(8, 8, 1, 16, z, SAMPLEFORMAT_INT)}));
    QvTest::LogRecorder log;
    EXPECT_FALSE(Run(Request((m_dir / "signed" / "s_000.tif").string(), "ct")));
    EXPECT_EQ(m_texts.back().rfind("The image files could not be opened as one TIFF stack: ", 0), 0u) << Texts();
    EXPECT_NE(m_texts.back().find("Does not support signed 16-bit samples"), std::string::npos) << Texts();
    EXPECT_TRUE(log.Contains("Does not support signed 16-bit samples")) << log.Text();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "ct"));
    EXPECT_FALSE(fs::exists(m_dir / "out" / ".ct.creating"));
}

// Only a project folder is replaced; anything else of that name stays exactly as it was,
// and so does a target that holds the images to convert.
TEST_F(CreateProjectTest, OnlyAProjectFolderIsEverReplaced) {
    const std::string reference = WriteSeries("series", 2);
    fs::create_directories(m_dir / "out" / "documents");
    QvTest::WriteFileBytes(m_dir / "out" / "documents" / "letter.txt", "dear");
    QvTest::WriteFileBytes(m_dir / "out" / "plain", "a file");
    for (const std::string name : {"documents", "plain"}) {
        EXPECT_FALSE(Run(Request(reference, name)));
        ASSERT_EQ(m_texts.size(), 1u) << Texts();
        EXPECT_EQ(m_texts[0].rfind("Nothing was changed: ", 0), 0u) << Texts();
    }
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "out" / "documents" / "letter.txt"), "dear");
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "out" / "plain"), "a file");
    // The series' own folder, even when it also looks like a project: a file of that name
    // that is no container does not make it one; a real container does, and it still holds
    // the images.
    QvTest::WriteFileBytes(m_dir / "series" / "series.qvg", "x");
    const auto own = Ipc::CreateProjectRequest::FromFields({reference, m_dir.Path().string(), "series"});
    EXPECT_FALSE(Run(own));
    EXPECT_NE(Texts().find("is not a project"), std::string::npos) << Texts();
    ASSERT_TRUE(Run(Request(reference, "donor"))) << Texts();
    fs::copy_file(m_dir / "out" / "donor" / "donor.qvg", m_dir / "series" / "series.qvg",
                  fs::copy_options::overwrite_existing);
    EXPECT_FALSE(Run(own));
    EXPECT_NE(Texts().find("holds the images to convert"), std::string::npos) << Texts();
    EXPECT_TRUE(fs::exists(reference));
}

// Files of the series are checked one by one: one that is a link into the project to be
// replaced, or that lies in a folder linked to it, refuses the run just as the reference
// file would.
TEST_F(CreateProjectTest, SeriesFilesLinkedIntoTheTargetAreRefused) {
    MakeExistingProject("brain");
    const fs::path inside = m_dir / "out" / "brain" / "slices";
    fs::create_directories(inside);
    QvTest::WriteTiff((inside / "img_001.tif").string(), {QvTest::MakePage(40, 30, 1, 16, 1)});
    const std::string reference = WriteSeries("linked", 1);
    fs::create_symlink(inside / "img_001.tif", m_dir / "linked" / "img_001.tif");
    EXPECT_FALSE(Run(Request(reference, "brain")));
    EXPECT_NE(Texts().find("holds the images to convert"), std::string::npos) << Texts();
    EXPECT_TRUE(ExistingProjectIntact("brain"));

    // The same through a linked folder: the series' own folder name leads into the target.
    m_texts.clear();
    fs::create_directory_symlink(inside, m_dir / "via");
    QvTest::WriteTiff((inside / "img_000.tif").string(), {QvTest::MakePage(40, 30, 1, 16, 0)});
    EXPECT_FALSE(Run(Request((m_dir / "via" / "img_000.tif").string(), "brain")));
    EXPECT_NE(Texts().find("holds the images to convert"), std::string::npos) << Texts();
    EXPECT_TRUE(ExistingProjectIntact("brain"));
    EXPECT_TRUE(fs::exists(inside / "img_000.tif"));
}

// A failure after the first plane leaves the project it was to replace exactly as it was.
TEST_F(CreateProjectTest, FailedReplacementKeepsTheOldProject) {
    ASSERT_TRUE(Run(Request(WriteSeries("old", 3), "brain", "", "0.5,0.5,2"))) << Texts();
    const auto before = QvTest::ReadFileBytes(m_dir / "out" / "brain" / "brain.qvg");
    const std::string reference = WriteSeries("series", 6);
    fs::resize_file(m_dir / "series" / "img_004.tif", fs::file_size(m_dir / "series" / "img_004.tif") / 2);
    EXPECT_FALSE(Run(Request(reference, "brain", "", "3,3,3")));
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "out" / "brain" / "brain.qvg"), before);
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / "brain", ProjectIO::OpenMode::ReadOnly);
    ASSERT_FALSE(project.IsEmpty());
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(project.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Archive);
    EXPECT_FALSE(fs::exists(m_dir / "out" / ".brain.creating"));
}

// One run at a time: while another holds the target's lock, a run is refused and changes nothing.
TEST_F(CreateProjectTest, SecondRunOnTheSameTargetIsRefused) {
    const std::string reference = WriteSeries("series", 2);
    fs::create_directories(m_dir / "out");
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Another run holds the lock until the test lets it go.
        const ProjectIO::FileLock lock(m_dir / "out" / ".brain.lock", LOCK_EX);
        pause();
        _exit(0);
    }
    // Wait (bounded) until the holder has the lock.
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!held && std::chrono::steady_clock::now() < deadline) {
        const int probe = ::open((m_dir / "out" / ".brain.lock").c_str(), O_RDONLY | O_CLOEXEC);
        held = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        if (probe >= 0) ::close(probe);
        if (!held) std::this_thread::yield();
    }
    ASSERT_TRUE(held);
    EXPECT_FALSE(Run(Request(reference, "brain")));
    EXPECT_EQ(m_texts.back().rfind("Nothing was changed: another run is creating the project", 0), 0u) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "brain"));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(Run(Request(reference, "brain"))) << Texts();
}

// A run killed at any of its steps leaves either the old project exactly as it was or the
// complete new one, never a mixture; the next run then succeeds.
TEST_F(CreateProjectTest, KillAtAnyStepLeavesTheOldOrTheWholeNewProject) {
    ASSERT_TRUE(Run(Request(WriteSeries("old", 3, 20, 10), "brain", "", "0.5,0.5,2"))) << Texts();
    const auto oldBytes = QvTest::ReadFileBytes(m_dir / "out" / "brain" / "brain.qvg");
    const std::string reference = WriteSeries("series", 9, 70, 50);
    const std::vector<std::string> points = {"Found ", "Creating project: ", "Finished creating project.",
                                             "Voxel size set to"};
    for (const std::string& point : points) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)Ipc::RunCreateProject(Request(reference, "brain", "", "3,3,3"), [&](const std::string& text) {
                if (text.rfind(point, 0) == 0) ::raise(SIGKILL);
            });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / "brain", ProjectIO::OpenMode::ReadOnly);
        ASSERT_FALSE(project.IsEmpty()) << point;
        EXPECT_EQ(project.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Archive) << point;
        if (project.GetVoxelSize() == glm::vec3(3.0f)) {
            EXPECT_EQ(project.GetDBAccessor().ReadValue("sourceVoxels", glm::vec3(0.0f)), glm::vec3(70, 50, 9)) << point;
        } else {
            EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f)) << point;
            EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "out" / "brain" / "brain.qvg"), oldBytes) << point;
        }
        // Progress is posted only when the figure changes before the end; the other steps always post.
        if (point != "Creating project: ") {
            EXPECT_TRUE(WIFSIGNALED(status)) << point;
        }
    }
    ASSERT_TRUE(Run(Request(reference, "brain", "", "3,3,3"))) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / ".brain.creating"));
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "out" / "brain", ProjectIO::OpenMode::ReadOnly);
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(3.0f));
}

}  // namespace

// The engine's own names beside a project (staging folders, lock files) cannot be chosen,
// and a folder in the staging place that no run made is left alone: the run stops.
TEST_F(CreateProjectTest, StagingAndLockNamesAreNoProjectNamesAndOnlyOurStagingIsRemoved) {
    const std::string reference = WriteSeries("series", 2);
    for (const std::string name : {".x.creating", ".x.lock", ".x_meta-0123456789abcdef.lock"}) {
        EXPECT_FALSE(Run(Request(reference, name))) << name;
        EXPECT_NE(Texts().find("kept for the engine's staging folders and lock files"), std::string::npos) << Texts();
    }
    fs::create_directories(m_dir / "out" / ".x.creating" / "x");
    QvTest::WriteFileBytes(m_dir / "out" / ".x.creating" / "x" / "x.qvg", "someone's file");
    EXPECT_FALSE(Run(Request(reference, "x")));
    EXPECT_NE(Texts().find("was not made by this command"), std::string::npos) << Texts();
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "out" / ".x.creating" / "x" / "x.qvg"), "someone's file");
    EXPECT_FALSE(fs::exists(m_dir / "out" / "x"));
    // An empty folder there (a run killed right after making it) is taken over.
    fs::remove_all(m_dir / "out" / ".x.creating");
    fs::create_directories(m_dir / "out" / ".x.creating");
    EXPECT_TRUE(Run(Request(reference, "x"))) << Texts();
}

// A folder is a project only when its NAME.qvg opens as a container: an empty or foreign
// file of that name does not make the user's folder replaceable.
TEST_F(CreateProjectTest, AFolderWithAnyFileOfTheProjectsNameIsNoProject) {
    const std::string reference = WriteSeries("series", 2);
    for (const std::string& bytes : {std::string(), std::string("qvis but nothing more"), std::string(64, 'x')}) {
        fs::remove_all(m_dir / "out" / "book");
        fs::create_directories(m_dir / "out" / "book" / "images");
        QvTest::WriteFileBytes(m_dir / "out" / "book" / "book.qvg", bytes);
        QvTest::WriteFileBytes(m_dir / "out" / "book" / "chapter1.txt", "It was a dark night.");
        EXPECT_FALSE(Run(Request(reference, "book")));
        EXPECT_EQ(m_texts.back().rfind("Nothing was changed: ", 0), 0u) << Texts();
        EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "out" / "book" / "chapter1.txt"), "It was a dark night.");
        EXPECT_TRUE(fs::is_directory(m_dir / "out" / "book" / "images"));
    }
}

// Texts follow what happened: a replacement refused at its last step says nothing of a
// finished project or an applied voxel size.
TEST_F(CreateProjectTest, ARefusedReplacementNeverSaysFinished) {
    ASSERT_TRUE(Run(Request(WriteSeries("old", 2), "brain"))) << Texts();
    ProjectIO::Project held = QvTest::OpenProjectLogged(m_dir / "out" / "brain", ProjectIO::OpenMode::ReadWrite);
    ASSERT_FALSE(held.IsEmpty());
    EXPECT_FALSE(Run(Request(WriteSeries("series", 2), "brain", "", "1,1,2")));
    EXPECT_NE(m_texts.back().find("is open in another program"), std::string::npos) << Texts();
    EXPECT_EQ(Texts().find("Finished creating project."), std::string::npos) << Texts();
    EXPECT_EQ(Texts().find("Voxel size set"), std::string::npos) << Texts();
}

// A pixel's samples are its channels, up to a project's four; more are refused, never cut.
// A voxel size too large to place is refused; a folder that cannot be listed says so; the
// run leaves no lock file behind.
TEST_F(CreateProjectTest, SamplesVoxelSizesListingsAndLockFiles) {
    fs::create_directories(m_dir / "wide");
    for (int z = 0; z < 2; ++z)
        ASSERT_TRUE(QvTest::WriteTiff((m_dir / "wide" / ("w_00" + std::to_string(z) + ".tif")).string(),
                                      {QvTest::MakePage(8, 8, 6, 8, z)}));
    EXPECT_FALSE(Run(Request((m_dir / "wide" / "w_000.tif").string(), "wide")));
    EXPECT_NE(Texts().find("6 samples per pixel; a project holds at most 4 channels"), std::string::npos) << Texts();
    EXPECT_EQ(Texts().find("Finished"), std::string::npos) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / "wide"));

    const std::string reference = WriteSeries("series", 2);
    EXPECT_FALSE(Run(Request(reference, "huge", "", "1e38,1,1")));
    EXPECT_NE(Texts().find("is not a number from 1e-09 to 1000000"), std::string::npos) << Texts();

    ASSERT_TRUE(Run(Request(reference, "brain"))) << Texts();
    EXPECT_FALSE(fs::exists(m_dir / "out" / ".brain.lock"));
    // Nor one for the project's metadata in the engine's own folders.
    for (const auto& entry : fs::recursive_directory_iterator(m_home.Path()))
        EXPECT_NE(entry.path().extension(), ".lock") << entry.path();

    if (geteuid() != 0) {
        fs::permissions(m_dir / "series", fs::perms::owner_exec, fs::perm_options::replace);
        EXPECT_FALSE(Run(Request(reference, "hidden")));
        fs::permissions(m_dir / "series", fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_NE(m_texts.back().find("cannot be listed: Permission denied"), std::string::npos) << Texts();
    }
}

// A project holding a user's work: a request that keeps it is refused before anything changes,
// naming the work; the IPC request and the exports (which do not keep it) replace it and log
// what it held.
TEST_F(CreateProjectTest, AProjectHoldingAUsersWorkIsReplacedOnlyWhenAllowedAndItsWorkIsLogged) {
    const std::string reference = WriteSeries("series", 2);
    const fs::path project = m_dir / "out" / "held";
    const struct {
        const char* what;
        std::function<void(ProjectIO::Project&)> add;
        std::string named;
    } cases[] = {
        {"nothing", [](ProjectIO::Project&) {}, ""},
        {"a label", [](ProjectIO::Project& p) { ASSERT_TRUE(p.CreateLabel(p.GetCurrentExperiment(), "Cortex")); },
         "1 label"},
        {"counting points",
         [](ProjectIO::Project& p) { ASSERT_TRUE(p.ImportCountLists({{glm::vec3(1.0f), glm::vec3(2.0f)}, {glm::vec3(3.0f)}})); },
         "3 counting points"},
        {"a region's mask",
         [](ProjectIO::Project& p) {
             ASSERT_TRUE(p.SetMaskRaster(Raster::ConstructEmpty(Raster::R8, glm::ivec3(4)), 1, p.GetCurrentExperiment()));
         },
         "region masks"},
        {"painted masks", [&](ProjectIO::Project&) { QvTest::WriteFileBytes(project / "held.qvk", "mine"); },
         "painted masks (held.qvk)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run(Request(reference, "held"))) << Texts();
        {
            ProjectIO::Project opened = QvTest::OpenProjectLogged(project);
            ASSERT_FALSE(opened.IsEmpty());
            c.add(opened);
            ASSERT_TRUE(opened.Finish());
        }
        EXPECT_EQ(ProjectIO::JoinPhrases(ProjectIO::DescribeUserWork(m_dir / "out", "held")), c.named);
        Ipc::CreateProjectRequest keep = Request(reference, "held");
        keep.m_keepUserWork = true;
        const std::string before = QvTest::ReadFileBytes(project / "held.qvm");
        if (!c.named.empty()) {
            EXPECT_FALSE(Run(keep));
            ASSERT_EQ(m_texts.size(), 1u) << Texts();
            EXPECT_EQ(m_texts[0], "Nothing was changed: the project at \"" + project.string() + "\" holds " + c.named +
                                      ", which replacing it would delete.");
            EXPECT_EQ(QvTest::ReadFileBytes(project / "held.qvm"), before) << "the refused run touched the project";
        } else {
            EXPECT_TRUE(Run(keep)) << "a project of voxels alone is replaced: " << Texts();
        }
        QvTest::LogRecorder log;
        ASSERT_TRUE(Run(Request(reference, "held"))) << Texts();
        EXPECT_EQ(Texts().find("was replaced"), std::string::npos) << "the channel's answer stays as it was: " << Texts();
        if (!c.named.empty()) {
            EXPECT_TRUE(log.Contains("The project at \"" + project.string() + "\" was replaced; it held " + c.named + "."))
                << log.Text();
        }
        EXPECT_TRUE(ProjectIO::DescribeUserWork(m_dir / "out", "held").empty());
    }
}
