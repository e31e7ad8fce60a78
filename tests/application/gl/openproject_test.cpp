// Opening and closing projects through the application: the library entries, the projects
// in Core, files that are not projects, the way back to the start, and the services Core
// hands the projects it opens.
#include <gtest/gtest.h>

#include <functional>

#include "application/core/core.h"
#include "application/services/projects/corejoinedprojects.h"
#include "volume/octreedriver/combinedvolumereader.h"
#include "volume/octreedriver/itransformation.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "voxels/ireader.h"
#include "volume/renderschemes/renderschemes.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "kzframework/stringencoding.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projectfileio/projectio.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

class OpenProjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvTest::ScratchDir();
        std::filesystem::create_directories(*s_dir / "elsewhere");
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1) && QvTest::MakeProject(s_dir->Path(), "rgb", 3, 1) &&
                 QvTest::MakeProject(*s_dir / "elsewhere", "grey", 1, 1);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_made);
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_app = m_driver.GetApp();
        m_core = m_app->GetCorePointer();
    }
    static std::string PathOf(const std::filesystem::path& folder, const std::string& name) {
        return (folder / name / (name + ".qvg")).string();
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    ExecutionDriver m_driver;
    qvApplication* m_app = nullptr;
    Core* m_core = nullptr;
};

QvTest::ScratchDir* OpenProjectTest::s_dir = nullptr;
bool OpenProjectTest::s_made = false;

StateSync::WorldState& World(const Core& core) { return *core.GetWorldState(); }

TEST_F(OpenProjectTest, OpensIntoCoreAndClosesBackToTheStart) {
    const std::string grey = PathOf(s_dir->Path(), "grey");
    ASSERT_TRUE(m_app->OpenProjectByPath(grey));
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->GetIsOpen());
    EXPECT_EQ(project->GetProjectName(), "grey");
    EXPECT_TRUE(project->GetIsBoundingBoxFading());
    EXPECT_EQ(project->GetCurrentFrameId(), 0);
    const VolumeLibrary::LibraryEntry entry = m_core->GetVolumeLibrary()->GetEntry("grey");
    EXPECT_EQ(std::filesystem::path(entry.path), std::filesystem::absolute(grey));
    EXPECT_FALSE(m_core->HasAttachedProject());
    // The session's narrations are bound to the opened project's database.
    EXPECT_TRUE(m_core->GetNarrationPlayer()->GetCurrentDBAccessor().IsOpen());

    // A second opening replaces the project; an attached one sits beside it.
    ASSERT_TRUE(m_app->OpenProjectByPath(grey, PathOf(s_dir->Path(), "rgb")));
    ASSERT_NE(m_core->GetAttachedProject(), nullptr);
    EXPECT_EQ(m_core->GetAttachedProject()->GetProjectName(), "rgb");
    EXPECT_TRUE(m_core->GetAttachedProject()->GetIsAttached());

    EXPECT_TRUE(m_app->CloseOpenedProject().IsOk());
    EXPECT_EQ(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetAttachedProject(), nullptr);
    EXPECT_TRUE(m_app->CloseOpenedProject().IsOk());  // nothing open: nothing happens
    EXPECT_TRUE(m_core->GetVolumeLibrary()->HasEntry("rgb"));
}

// The project Core opens imports and exports through the engine's annotation formats; a
// project opened outside the application offers none until it is given them.
// The combined reader a host builds from Core joins the open and the attached project as they
// are when it is made: later moves and the closing of the projects do not reach it.
TEST_F(OpenProjectTest, TheOpenAndAttachedProjectsJoinAsTheyAreWhenTheReaderIsMade) {
    JoinedProject open, attached;
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey")));
    EXPECT_FALSE(GetCoreJoinedProjects(*m_core, open, attached)) << "an attached project is needed too";
    EXPECT_TRUE(CombinedVolumeReader(nullptr).IsEmpty());

    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey"), PathOf(s_dir->Path(), "rgb")));
    ASSERT_TRUE(GetCoreJoinedProjects(*m_core, open, attached));
    EXPECT_TRUE(std::filesystem::equivalent(open.path, PathOf(s_dir->Path(), "grey")));
    EXPECT_TRUE(std::filesystem::equivalent(attached.path, PathOf(s_dir->Path(), "rgb")));
    ITransformation* placement = m_core->GetProject()->GetTransformation();
    EXPECT_EQ(open.transformation->GetModelMatrix(), placement->GetModelMatrix());

    auto reader = std::make_unique<CombinedVolumeReader>(nullptr, open, attached);
    ASSERT_FALSE(reader->IsEmpty());
    EXPECT_EQ(int(reader->GetChannelsCount()), 4);  // the grey channel, then the three of rgb
    const glm::vec3 worldMin = reader->GetWorldMin();

    placement->SetPosition(placement->GetPosition() + glm::vec3(5.0f, 0.0f, 0.0f));
    EXPECT_NE(open.transformation->GetModelMatrix(), placement->GetModelMatrix());
    (void)m_app->CloseOpenedProject();
    ASSERT_EQ(m_core->GetProject(), nullptr);
    EXPECT_EQ(reader->GetWorldMin(), worldMin);
    reader->SetBlockWaitMs(5000);
    const Raster block = reader->ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    EXPECT_TRUE(block.Valid());
}

TEST_F(OpenProjectTest, AnOpenedProjectCarriesTheEngineAnnotationFormats) {
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey")));
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    ASSERT_NE(project, nullptr);
    ProjectIO::Project file = project->GetProjectFile();
    ASSERT_TRUE(file.ImportCountLists({{{1, 2, 3}}}));
    const std::filesystem::path csv = *s_dir / "counts.csv";
    EXPECT_TRUE(file.ExportCountCSV(file.GetCurrentExperiment(), csv.string()));
    EXPECT_TRUE(std::filesystem::exists(csv));
    file.DeleteCounts(file.GetCurrentExperiment());
    (void)m_app->CloseOpenedProject();

    QvTest::ScratchDir dir;
    ProjectIO::Project bare = QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "bare"));
    ASSERT_FALSE(bare.IsEmpty());
    ASSERT_TRUE(bare.ImportCountLists({{{1, 2, 3}}}));
    EXPECT_FALSE(bare.ExportCountCSV("default", (dir / "none.csv").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.csv"));
}

TEST_F(OpenProjectTest, APathThatIsNoProjectChangesNothing) {
    QvTest::LogRecorder log;
    const std::filesystem::path text = *s_dir / "notes.txt";
    QvTest::WriteFileBytes(text, "not a project");
    // Earlier tests of this program may have entered projects; no entry is added.
    const size_t entries = m_core->GetVolumeLibrary()->GetLibraryEntries().size();
    EXPECT_FALSE(m_app->OpenProjectByPath(text.string()));
    EXPECT_FALSE(m_app->OpenProjectByPath((*s_dir / "absent.qvg").string()));
    EXPECT_FALSE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey"), text.string()));
    EXPECT_EQ(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetLibraryEntries().size(), entries) << "the library is not touched";
    EXPECT_TRUE(log.Contains("is not a project file"));
}

// The open project's idle state stands on the project list whatever menus were open, and a
// project chosen in the list opens through the same opener under its library name.
TEST_F(OpenProjectTest, EveryOpeningStandsOnTheProjectList) {
    MenuStateMachine& menus = *m_core->GetMenuStateMachine();
    const std::string grey = PathOf(s_dir->Path(), "grey");
    const struct {
        const char* what;
        std::function<void()> before;
    } cases[] = {
        {"the start", [] {}},
        {"the project list", [this] { m_app->OpenProjectList(); }},
        {"the help menu", [this] { m_app->OpenHelpMenu(); }},
        {"an open project", [this, &grey] { ASSERT_TRUE(m_app->OpenProjectByPath(grey)); }},
    };
    for (const auto& c : cases) {
        (void)m_app->CloseOpenedProject();
        c.before();
        ASSERT_TRUE(m_app->OpenProjectByPath(grey)) << c.what;
        ASSERT_TRUE(menus.HasThreeStates()) << c.what;
        EXPECT_TRUE(menus.GetCurrentState()->IsRootState()) << c.what << ": the idle state on top";
        EXPECT_NE(m_core->GetProject(), nullptr) << c.what;
        m_driver.Update();
        EXPECT_NE(m_core->GetProject(), nullptr) << c.what << ": the states that made way closed no new project";
        menus.PopState();
        EXPECT_TRUE(menus.IsCurrentMenu(MainMenuState::k_menuId)) << c.what;
        m_driver.Update();
        EXPECT_EQ(m_core->GetProject(), nullptr) << c.what << ": leaving the idle state closes the project";
    }
    // A failed opening leaves the list as it was.
    m_app->OpenProjectList();
    EXPECT_FALSE(m_app->OpenProjectByPath((*s_dir / "notes.qvg").string()));
    EXPECT_TRUE(menus.IsCurrentMenu(MainMenuState::k_menuId));

    // Chosen in the list: the library entry's file, under the entry's name.
    VolumeLibrary::LibraryEntry entry = m_core->GetVolumeLibrary()->EnsureEntryForPath(grey);
    m_driver.Update();
    MenuEvent pick;
    pick.action = "dense_voxel_action";
    pick.argument = entry.name;
    m_core->GetEventManager()->SendEvent(pick, MenuMask::k_state);
    ASSERT_NE(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), entry.name);
    EXPECT_TRUE(menus.HasThreeStates());
}

TEST_F(OpenProjectTest, AProjectOfTheSameNameElsewhereOpensItsOwnFile) {
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey")));
    const std::string other = PathOf(*s_dir / "elsewhere", "grey");
    ASSERT_TRUE(m_app->OpenProjectByPath(other));
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(std::filesystem::path(StringEncoding::UnicodeToASCII(project->GetProjectPath())),
              std::filesystem::absolute(other));
    // Each file keeps its own library entry; the second of one name is told apart.
    EXPECT_EQ(std::filesystem::path(m_core->GetVolumeLibrary()->GetEntry("grey (2)").path), std::filesystem::absolute(other));
    EXPECT_EQ(std::filesystem::path(m_core->GetVolumeLibrary()->GetEntry("grey").path),
              std::filesystem::absolute(PathOf(s_dir->Path(), "grey")));
    (void)m_app->CloseOpenedProject();
}

// What Core hands the projects it opens: a channel switch of the current project's render
// and a cut plane that switches the render's variant reach the shared world state.
TEST_F(OpenProjectTest, AChannelSwitchIsSharedForTheCurrentProject) {
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey"), PathOf(s_dir->Path(), "rgb")));
    VoxelProject* main = BaseProject::ToVoxelProject(m_core->GetProject());
    VoxelProject* attached = m_core->GetAttachedProject();
    ASSERT_TRUE(main && attached);
    MultiplayerClient& client = *m_core->GetMultiplayerClient();
    client.UpdateShaderUniforms("");
    client.UpdateAttachedShaderUniforms("");

    // The attached project is current once it is selected.
    attached->SetIsCurrent(true);
    ASSERT_EQ(m_core->GetCurrentProject(), attached);
    RenderSchemesRender* render = attached->GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    render->ToggleIntensityByChannel(0, false, m_core->GetIntensityToggleListener());
    EXPECT_NE(World(*m_core).GetShaderUniforms(true), "");
    EXPECT_EQ(World(*m_core).GetShaderUniforms(false), "") << "the main project's parameters are not touched";

    attached->SetIsCurrent(false);
    ASSERT_EQ(m_core->GetCurrentProject(), main);
    render = main->GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    render->ToggleIntensityByChannel(0, false, m_core->GetIntensityToggleListener());
    EXPECT_NE(World(*m_core).GetShaderUniforms(false), "");
}

TEST_F(OpenProjectTest, ACutPlaneSharesTheVariantItSwitchedTo) {
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf(s_dir->Path(), "grey")));
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    ASSERT_NE(project, nullptr);
    RenderSchemesRender* render = project->GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    ASSERT_FALSE(render->IsOptionEnabled("CUT_PLANE"));
    MultiplayerClient& client = *m_core->GetMultiplayerClient();
    client.UpdateShaderVariant(-7);

    project->SetCutPlaneObject(glm::vec4(0.0f, 0.0f, 1.0f, 0.0f), true);
    ASSERT_TRUE(render->IsOptionEnabled("CUT_PLANE"));
    EXPECT_EQ(World(*m_core).GetShaderVariant(false), render->GetActiveVariant());

    // Clearing the planes switches the option off and shares the variant without it.
    client.UpdateShaderVariant(-7);
    project->ResetCutPlaneObject();
    EXPECT_FALSE(render->IsOptionEnabled("CUT_PLANE"));
    EXPECT_EQ(World(*m_core).GetShaderVariant(false), render->GetActiveVariant());
}

}  // namespace

TEST(OpenDICOMsTest, UnreadableFilesStillGiveAProviderThatReportsItsState) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "a.dcm", "not dicom");
    const DataProvider provider = OpenDICOMs({(dir / "a.dcm").string(), (dir / "missing.dcm").string()});
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
}
