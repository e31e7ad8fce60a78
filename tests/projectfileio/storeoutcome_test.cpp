// What the project store's create, open and add answer when they refuse: the reason, naming
// the name, the path or the block, and never an ok for work that was not done.
#include <gtest/gtest.h>

#include <filesystem>

#include "projectfileio/projectio.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::Project;

// Each refusal is checked for its code and for two pieces of its message: the offending name and
// the reason. The two bad names fail on their form alone, the other two because of what already
// stands at that path.
TEST(StoreOutcomeTest, RefusedCreatesSayWhatAndWhy) {
    QvTest::ScratchDir dir;
    QvTest::LogRecorder log;
    fs::create_directories(dir / "notes");
    QvTest::WriteFileBytes(dir / "notes" / "mine.txt", "keep me");
    QvTest::WriteFileBytes(dir / "file", "a file");
    const struct {
        const char* name;
        KZ::Status::Code code;
        const char* named;
        const char* why;
    } cases[] = {
        {"..", KZ::Status::Code::InvalidArgument, "\"..\"", "one plain folder name"},
        {"a/b", KZ::Status::Code::InvalidArgument, "\"a/b\"", "one plain folder name"},
        {"notes", KZ::Status::Code::InvalidArgument, "notes", "not a project"},
        {"file", KZ::Status::Code::InvalidArgument, "file", "something other than a project folder"},
    };
    for (const auto& c : cases) {
        KZ::Result<Project> created = ProjectIO::CreateProject(dir.Path(), c.name);
        ASSERT_FALSE(created.IsOk()) << c.name;
        EXPECT_EQ(created.GetStatus().GetCode(), c.code) << created.GetStatus().ToString();
        const std::string& message = created.GetStatus().GetMessage();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
    // The refused create must leave a folder that belongs to someone else untouched.
    EXPECT_EQ(QvTest::ReadFileBytes(dir / "notes" / "mine.txt"), "keep me");

    KZ::Result<Project> made = ProjectIO::CreateProject(dir.Path(), "fresh");
    ASSERT_TRUE(made.IsOk()) << made.GetStatus().ToString();
    // A successful create has already written the project's file, before any Init.
    EXPECT_TRUE(fs::exists(made->GetPathToQvgFile()));
    // A handle for hosts that hand one out either way keeps the refusal.
    const KZ::Status why = KZ::Status::InvalidArgument("refused for the test");
    // The handle carries the message in its open status, so a host without access to the Result
    // can still report why.
    EXPECT_EQ(ProjectIO::RefusedProject(why).GetOpenStatus().GetMessage(), "refused for the test");
}

TEST(StoreOutcomeTest, RefusedBlocksNameTheContainerAndTheBlock) {
    QvTest::ScratchDir dir;
    QvTest::LogRecorder log;
    KZ::Result<Project> made = ProjectIO::CreateProject(dir.Path(), "p");
    ASSERT_TRUE(made.IsOk()) << made.GetStatus().ToString();
    Project project = *made;
    project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(4), 1, 0);
    const Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
    // A good block is accepted first, which shows that the refusals below come from their own
    // arguments and not from an unusable project.
    EXPECT_TRUE(project.AddBlock(block, 0, 0, project.GetReserver().MakeReservation(1024), false).IsOk());

    // The same block as above, now at index 7, which lies outside this project's tree. The message
    // has to name both the container's path and the block.
    const KZ::Status outside = project.AddBlock(block, 0, 7, MemoryReservation(), false);
    ASSERT_FALSE(outside.IsOk());
    EXPECT_NE(outside.GetMessage().find(project.GetPathToQvgFile().string()), std::string::npos) << outside.ToString();
    EXPECT_NE(outside.GetMessage().find("Block 7 of time point 0 refused: outside the block tree"), std::string::npos)
        << outside.ToString();
    // Index 0 is valid, so the empty list of byte runs is what gets refused.
    const KZ::Status encoded = project.AddEncodedBlock(std::vector<ProjectIO::ByteRun>(), 0, 0, MemoryReservation());
    EXPECT_NE(encoded.GetMessage().find("payload does not hold a block"), std::string::npos) << encoded.ToString();

    // A closed handle takes nothing, and says so rather than answering ok.
    Project closed = project;
    closed.Close();
    // Index 0 took this very block while the handle was open. Both ways of adding, raw and
    // encoded, have to refuse once it is closed.
    EXPECT_EQ(closed.AddBlock(block, 0, 0, MemoryReservation(), false).GetCode(), KZ::Status::Code::InvalidArgument);
    EXPECT_FALSE(closed.AddEncodedBlock(nullptr, 0, 0, 0, MemoryReservation()).IsOk());
}

// Covers a path where nothing exists and an existing file of 64 bytes that is no project. Both
// messages must contain the full path.
TEST(StoreOutcomeTest, OpeningWhatIsNoProjectSaysWhich) {
    QvTest::ScratchDir dir;
    QvTest::LogRecorder log;
    QvTest::WriteFileBytes(dir / "junk.qvg", std::string(64, 'j'));
    for (const fs::path& path : {dir / "missing.qvg", dir / "junk.qvg"}) {
        Project project;
        const KZ::Status opened = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadOnly, project);
        ASSERT_FALSE(opened.IsOk()) << path;
        EXPECT_NE(opened.GetMessage().find(path.string()), std::string::npos) << opened.ToString();
        // The handle passed in must not look usable after a failed open: it is either empty or has
        // a status other than PS_VALID.
        EXPECT_TRUE(project.IsEmpty() || project.GetStatus() != ProjectIO::PS_VALID) << path;
    }
}

}  // namespace
