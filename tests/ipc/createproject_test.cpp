#include "ipc/createproject.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/voxels/imagefixtures.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"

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
        return Ipc::RunCreateProject(request, [&](const std::string& text) { m_texts.push_back(text); });
    }
    std::string Texts() const {
        std::string all;
        for (const auto& t : m_texts) all += t + "\n";
        return all;
    }
    // An existing project that a refused request must leave alone.
    void MakeExistingProject(const std::string& name) {
        ASSERT_TRUE(Run(Request(WriteSeries("old", 2), name)));
        QvTest::WriteFileBytes(m_dir / "out" / name / "keep.txt", "mine");
    }
    bool ExistingProjectIntact(const std::string& name) {
        return fs::exists(m_dir / "out" / name / "keep.txt") && fs::exists(m_dir / "out" / name / (name + ".qvg"));
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    std::vector<QvTest::TiffPage> m_pages;
    std::vector<std::string> m_texts;
};

TEST_F(CreateProjectTest, PostsItsTextsInOrderAndMakesAProjectThatReopens) {
    const std::string reference = WriteSeries("series", 5);
    ASSERT_TRUE(Run(Request(reference, "brain", "8", "0.5, 0.25,2,9"))) << Texts();
    ASSERT_GE(m_texts.size(), 4u);
    EXPECT_EQ(m_texts[0], "Found 5 file(s) from which to create the project.");
    EXPECT_EQ(m_texts[1], "Marked for downsampling to 8-bit.");
    for (size_t i = 2; i + 2 < m_texts.size(); ++i) {
        EXPECT_EQ(m_texts[i].rfind("Creating project: ", 0), 0u) << m_texts[i];
        EXPECT_NE(m_texts[i].find("% complete..."), std::string::npos);
    }
    EXPECT_EQ(m_texts[m_texts.size() - 2], "Finished creating project.");
    // The parts are repeated as they were sent, blanks included; a fourth is ignored.
    EXPECT_EQ(m_texts.back(), "Voxel size set to (0.5,  0.25, 2).");

    ProjectIO::Project project = ProjectIO::OpenProject(m_dir / "out" / "brain");
    ASSERT_FALSE(project.IsEmpty());
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(project.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.25f, 2.0f));
}

TEST_F(CreateProjectTest, SixteenBitSeriesKeepsEveryVoxel) {
    const std::string reference = WriteSeries("series", 6, 23, 17);
    ASSERT_TRUE(Run(Request(reference, "raw", "16"))) << Texts();
    EXPECT_EQ(m_texts.back(), "Finished creating project.");
    ProjectIO::Project project = ProjectIO::OpenProject(m_dir / "out" / "raw" / "raw.qvg");
    ASSERT_EQ(project.GetDataType(), ProjectIO::UINT16);
    const Raster r = ProjectIO::GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(0), glm::vec3(23, 17, 6), true);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 17; ++y)
            ASSERT_EQ(std::memcmp(r.GetScanLinePtr(y, z), m_pages[z].data.data() + size_t(y) * 23 * 2, 23 * 2), 0);
}

TEST_F(CreateProjectTest, OnlyTheExactTextEightReduces) {
    const std::string reference = WriteSeries("series", 1);
    for (const auto& [bits, reduce] : std::vector<std::pair<std::string, bool>>{
             {"8", true}, {"08", false}, {"16", false}, {"8 ", false}, {"", false}}) {
        Ipc::CreateProjectPlan plan;
        ASSERT_TRUE(Ipc::PlanCreateProject(Request(reference, "x", bits), plan, [](const std::string&) {}));
        EXPECT_EQ(plan.m_reduce, reduce) << "'" << bits << "'";
    }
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
        {Request((m_dir / "png" / "p_000.png").string(), "brain"),
         "The format of the specified files is not yet supported for project creation."},
        {Request(reference, "brain", "", "1,2"),
         "Voxel size was not applied; not enough comma-separated dimensions were found."},
        {Request(reference, "brain", "", "1,x,2"), "Voxel size was not applied; \"x\" is not a positive number."},
        {Request(reference, ".."), "The project name \"..\" cannot be used: it names a folder, not a project."},
        {Request(reference, ""), "The project name \"\" cannot be used: it is empty."},
        {Request(reference, "../brain"), "The project name \"../brain\" cannot be used: it contains a path separator."},
        {Request(reference, "/tmp/abs"), "The project name \"/tmp/abs\" cannot be used: it contains a path separator."},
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

}  // namespace
