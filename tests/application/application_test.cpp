#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>

#include "application/frame/aboutjsonparser.h"
#include "application/core/core.h"
#include "debugprofiler/logbuffer.h"
#include "debugprofiler/profiler.h"
#include "projects/projectcountinghost.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzdiagnostics.h"
#include "kzframework/kzfilesystem/kzdataarchive.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "application/frame/qvapplication.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"
#include "application/services/tools/coretoolservices.h"
#include "volume/octreedriver/itransformation.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "toolchain/toolchainmanager.h"

namespace {

using Entry = AboutJSONParser::AboutLicenseEntry;

TEST(AboutBoxTest, ShippedLicenceListParsesAndLooksUpByExactName) {
    AboutJSONParser parser;
    parser.ParseAboutInfo();
    const std::vector<Entry> list = parser.GetLicenseList();
    ASSERT_GE(list.size(), 10u);
    for (const Entry& entry : list) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_FALSE(entry.license.empty()) << entry.name;
        EXPECT_EQ(entry.website.rfind("http", 0), 0u) << entry.name;
    }
    EXPECT_EQ(parser.GetLicenseEntry("GLFW").license, "zlib/libpng");
    // Only the exact name: another letter case finds nothing.
    const Entry none = parser.GetLicenseEntry("glfw");
    EXPECT_TRUE(none.name.empty() && none.license.empty() && none.website.empty());
    // Reading again leaves one copy of each entry.
    parser.ParseAboutInfo();
    EXPECT_EQ(parser.GetLicenseList().size(), list.size());
}

TEST(AboutBoxTest, EntriesKeepFileOrderFirstOfTwinsAndEmptyMissingMembers) {
    std::vector<Entry> entries;
    std::string error;
    ASSERT_TRUE(AboutJSONParser::ParseText(
        R"({"version":"2","QvistorLibs":[{"name":"A","license":"MIT","website":"w1"},)"
        R"({"name":"A","license":"BSD"},{"license":"Zlib","name":"B"}]})",
        entries, error))
        << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].license, "MIT");
    EXPECT_EQ(entries[1].website, "");
    EXPECT_EQ(entries[2].name, "B");
    ASSERT_TRUE(AboutJSONParser::ParseText(R"({"version":"1"})", entries, error));
    EXPECT_TRUE(entries.empty());
}

TEST(AboutBoxTest, DamagedListsAreRefusedWithAReason) {
    const char* const k_damaged[] = {
        "",
        "{\"QvistorLibs\": [",
        "[1, 2]",
        R"({"QvistorLibs": {"name": "A"}})",
        R"({"QvistorLibs": ["A"]})",
        R"({"QvistorLibs": [{"name": ["A"]}]})",
        R"({"QvistorLibs": [{"name": "A", "website": {"x": 1}}]})",
    };
    for (const char* text : k_damaged) {
        std::vector<Entry> entries{{"keep", "", ""}};
        std::string error;
        EXPECT_FALSE(AboutJSONParser::ParseText(text, entries, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(entries.empty()) << text;
    }
}

TEST(FontListTest, ShippedListHasTypefacesAndTheNamedStyles) {
    KZ::FontList list;
    ASSERT_EQ(KZ::ReadFontListFile("fonts/fonts.xml", list), KZ::FontListError::None);
    ASSERT_EQ(list.typefaces.size(), 1u);
    EXPECT_EQ(list.typefaces[0].paths[0], "fonts/DejaVuSans.ttf");
    EXPECT_EQ(list.typefaces[0].paths[3], "fonts/DejaVuSans-BoldOblique.ttf");
    for (const std::string& path : list.typefaces[0].paths) EXPECT_TRUE(KZ::FileSystem::IsFile(path)) << path;
    std::vector<std::string> names;
    for (const KZ::FontStyleEntry& style : list.styles) {
        names.push_back(style.name);
        EXPECT_GT(style.height, 0) << style.name;
    }
    for (const char* needed : {"Small", "Regular", "Medium", "Large", "ScaleBar", "ControllerLabel"})
        EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
}

TEST(FontListTest, PartialTypefacesAndStylesTakeEmptyPathsAndZeros) {
    KZ::FontList list;
    ASSERT_EQ(KZ::ParseFontList("<typefaces><typeface><styleNone value=\"a.ttf\"/></typeface>"
                                "<typeface><styleBold/></typeface></typefaces>"
                                "<styles><style name=\"S\"><height value=\"12\"/><stroke value=\"1\"/></style>"
                                "</styles>",
                                list),
              KZ::FontListError::None);
    ASSERT_EQ(list.typefaces.size(), 2u);
    EXPECT_EQ(list.typefaces[0].paths[0], "fonts/a.ttf");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(list.typefaces[0].paths[i], "");
    // A present element without its attribute counts as an empty name.
    EXPECT_EQ(list.typefaces[1].paths[1], "fonts/");
    ASSERT_EQ(list.styles.size(), 1u);
    EXPECT_EQ(list.styles[0].height, 12);
    EXPECT_EQ(list.styles[0].stroke, 1);
    EXPECT_EQ(list.styles[0].shadow, 0);
}

TEST(FontListTest, DamagedListsAreRefused) {
    const struct {
        const char* text;
        KZ::FontListError error;
    } k_cases[] = {
        {"", KZ::FontListError::NotXml},
        {"<typefaces><typeface>", KZ::FontListError::NotXml},
        {"\x01\x02garbage", KZ::FontListError::NotXml},
        {"<fonts><typeface regular=\"a.ttf\"/></fonts>", KZ::FontListError::NoTypefaces},
        {"<styles><style name=\"A\"/></styles>", KZ::FontListError::NoTypefaces},
    };
    for (const auto& c : k_cases) {
        KZ::FontList list;
        list.styles.push_back({"stale", 1, 0, 0});
        EXPECT_EQ(KZ::ParseFontList(c.text, list), c.error) << c.text;
        EXPECT_TRUE(list.typefaces.empty() && list.styles.empty()) << c.text;
    }
}

TEST(BuildInfoTest, BuildNumbersAndDamagedFiles) {
    const struct {
        const char* text;
        int number;
    } k_numbers[] = {{"local", 0}, {"1234", 1234}, {"12ab", 12}, {"", 0}, {"abc", 0}};
    for (const auto& c : k_numbers) EXPECT_EQ(qvApplication::BuildNumberFromText(c.text), c.number) << c.text;

    std::string build, revision;
    ASSERT_TRUE(qvApplication::ParseBuildInfo("BUILD: 881\r\nGIT_DESCRIBE: v1.2-3-gabc\nother\n", build, revision));
    EXPECT_EQ(build, "881");
    EXPECT_EQ(revision, "v1.2-3-gabc");
    build.clear();
    revision.clear();
    EXPECT_FALSE(qvApplication::ParseBuildInfo("no build here\nBUILD:\n", build, revision));
    EXPECT_TRUE(build.empty() && revision.empty());
}

TEST(WindowGeometryTest, DensityFromTheMonitorAndAFallbackForNoSize) {
    const struct {
        int widthMM, heightMM, width, height, dpiX, dpiY, windowWidth, windowHeight;
    } k_cases[] = {
        {527, 296, 1920, 1080, 93, 93, 1162, 775},
        // No physical size (virtual displays, some projectors): 96 dots per inch.
        {0, 0, 1280, 1024, 96, 96, 1200, 800},
        {0, 300, 1280, 1024, 96, 87, 1200, 800},
        // A size no real screen has is taken as unreported as well.
        {1, 1, 1920, 1080, 96, 96, 1200, 800},
        {527, 296, 0, 0, 96, 96, 1200, 800},
    };
    for (const auto& c : k_cases) {
        int dpiX = 0, dpiY = 0, width = 0, height = 0;
        ExecutionDriver::ComputeWindowGeometry(c.widthMM, c.heightMM, c.width, c.height, dpiX, dpiY, width, height);
        EXPECT_EQ(dpiX, c.dpiX) << c.widthMM;
        EXPECT_EQ(dpiY, c.dpiY) << c.heightMM;
        EXPECT_EQ(width, c.windowWidth) << c.widthMM;
        EXPECT_EQ(height, c.windowHeight) << c.widthMM;
    }
}

// QVISTOR_WINDOW_SIZE replaces the monitor's window size only when it is a whole
// "WIDTHxHEIGHT" within 64 to 8192 on each side.
TEST(WindowGeometryTest, ASizeFromTheEnvironmentOnlyWhenWholeAndInRange) {
    const struct {
        const char* text;
        bool taken;
        int width, height;
    } k_cases[] = {
        {"600x400", true, 600, 400},       {"64x64", true, 64, 64},         {"8192x8192", true, 8192, 8192},
        {"63x400", false, 0, 0},           {"600x8193", false, 0, 0},       {"-600x400", false, 0, 0},
        {"600x400x3", false, 0, 0},        {"600X400", false, 0, 0},        {"600x", false, 0, 0},
        {"", false, 0, 0},                 {"99999999999x400", false, 0, 0}, {nullptr, false, 0, 0},
    };
    for (const auto& c : k_cases) {
        int width = 1200, height = 800;
        const char* shown = c.text ? c.text : "(null)";
        EXPECT_EQ(ExecutionDriver::ParseWindowSize(c.text, width, height), c.taken) << shown;
        EXPECT_EQ(width, c.taken ? c.width : 1200) << shown;
        EXPECT_EQ(height, c.taken ? c.height : 800) << shown;
    }
}

// Before any start there is no worker: each asynchronous call is reported and does nothing
// (a wait used to block for ever on the request it had just made), and the driver stays
// unstarted.
TEST(ExecutionDriverTest, AsyncCallsBeforeAnyStartAreReportedAndDoNothing) {
    struct Case {
        const char* name;
        void (ExecutionDriver::*call)();
        const char* message;
    };
    const Case cases[] = {
        {"RequestUpdate", &ExecutionDriver::RequestUpdate, "Execution Driver is not in async mode"},
        {"Wait", &ExecutionDriver::Wait, "nothing to wait for"},
        {"Terminate", &ExecutionDriver::Terminate, "nothing to terminate"},
        {"Update", &ExecutionDriver::Update, "should not be called if in async mode"},
    };
    ExecutionDriver driver;
    for (const Case& c : cases) {
        QvTest::ExpectAssertion reported;
        QvTest::LogRecorder log;
        (driver.*c.call)();
        EXPECT_EQ(reported.Count(), 1) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized) << c.name;
        EXPECT_EQ(driver.GetFrameCount(), 0u) << c.name;
    }
    // A request refused above left nothing pending for a later wait.
    QvTest::ExpectAssertion reported;
    driver.RequestUpdate();
    driver.Wait();
    EXPECT_EQ(reported.Count(), 2);
}

TEST(CoreTest, HeadlessCoreBuildsAndDestroys) {
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Core> core = round == 0 ? std::make_unique<Core>() : std::make_unique<Core>(glm::ivec2(72), false);
        EXPECT_FALSE(core->HasGlfw());
        EXPECT_EQ(core->GetEventManager(), nullptr);
        EXPECT_EQ(core->GetCamera(), nullptr);
        EXPECT_EQ(core->GetMaterialFactory(), nullptr);
        EXPECT_EQ(core->GetVRWorldTransform(), nullptr);
        EXPECT_EQ(core->GetLabelTextureFactory(), nullptr);
        // A session (shared state and its client) exists only with a window.
        EXPECT_EQ(core->GetWorldState(), nullptr);
        EXPECT_EQ(core->GetMultiplayerClient(), nullptr);
        EXPECT_EQ(core->GetProject(), nullptr);
        EXPECT_FALSE(core->HasAttachedProject());
        core->SetBuildNumber(12);
        core->SetVRamSizeGLint(0x87FC);
        core->InjectHWND(reinterpret_cast<void*>(uintptr_t(7)));
        EXPECT_EQ(core->GetBuildNumber(), 12);
        EXPECT_EQ(core->GetVRamSizeGLint(), 0x87FC);
    }
}

// A host hands Core projects it made and may delete them itself: Core then lets go, and
// neither its close nor its destruction frees them a second time (the sanitizer build sees
// a double free). Projects the engine opened itself stay Core's to delete.
TEST(CoreTest, HandedOverProjectsStayTheHostsAndAdoptedOnesAreCoresToDelete) {
    auto core = std::make_unique<Core>();
    ProjectSession* session = core->GetProjectSession();
    auto* open = new VoxelProject(session, false);
    auto* attached = new VoxelProject(session, true);
    core->SetProject(open);
    core->SetAttachedProject(attached);
    core->SetProject(open);  // the same project again changes nothing
    ASSERT_EQ(core->GetProject(), open);
    ASSERT_EQ(core->GetAttachedProject(), attached);
    delete attached;
    EXPECT_EQ(core->GetAttachedProject(), nullptr);
    EXPECT_FALSE(core->HasAttachedProject());
    (void)core->CloseProjects();  // the host still owns the open project
    EXPECT_EQ(core->GetProject(), nullptr);
    delete open;

    // Replaced, closed or at Core's end, a handed-over project is never freed by Core.
    auto* kept = new VoxelProject(session, false);
    core->SetProject(kept);
    core->SetAttachedProject(new VoxelProject(session, true));
    delete core->GetAttachedProject();
    core->AdoptProject(new VoxelProject(session, false));  // closes the host's, frees nothing
    EXPECT_NE(core->GetProject(), kept);
    core->AdoptAttachedProject(new VoxelProject(session, true));
    core->SetProject(kept);  // the adopted ones are freed here (the leak check sees them)
    EXPECT_EQ(core->GetAttachedProject(), nullptr);
    // Deleted while set: Core lets go, and its own end frees nothing of it.
    delete kept;
    EXPECT_EQ(core->GetProject(), nullptr);
    core.reset();
}

// The host may delete Core first and its projects after (handed over or only made with
// Core's session): they detach from the ending session and are deleted without reaching it.
TEST(CoreTest, ProjectsAHostStillHoldsMayOutliveCore) {
    auto core = std::make_unique<Core>();
    ProjectSession* session = core->GetProjectSession();
    auto open = std::make_unique<VoxelProject>(session, false);
    auto attached = std::make_unique<VoxelProject>(session, true);
    auto loose = std::make_unique<VoxelProject>(session, false);
    core->SetProject(open.get());
    core->SetAttachedProject(attached.get());
    ASSERT_TRUE(open->HasSession());
    // Handed out while Core lived, asked after it is gone.
    const ProjectIO::WriteGuardAnswers guards = SessionWriteGuardAnswers(*loose);
    core.reset();
    for (VoxelProject* project : {open.get(), attached.get(), loose.get()}) {
        EXPECT_FALSE(project->HasSession());
        EXPECT_EQ(&project->GetSession(), &ProjectSession::Empty());
    }
    EXPECT_FALSE(guards.isSessionActive());
    attached.reset();
    open.reset();
    loose.reset();
}

TEST(CoreTest, CurrentPreviousAndBoundProjectsFollowTheSelection) {
    Core core;
    EXPECT_EQ(core.GetCurrentProject(), nullptr);
    EXPECT_EQ(core.GetPreviousProject(), nullptr);
    EXPECT_FALSE(core.HasBoundProject());
    VoxelProject open(core.GetProjectSession(), false);
    VoxelProject attached(core.GetProjectSession(), true);
    core.SetProject(&open);
    EXPECT_EQ(core.GetCurrentProject(), &open);
    EXPECT_EQ(core.GetPreviousProject(), &open);

    core.SetAttachedProject(&attached);
    attached.SetIsCurrent(true);
    attached.SetIsBound(false);
    attached.SetMoveMeshOnly(true);
    open.SetMoveMeshOnly(true);
    EXPECT_EQ(core.GetCurrentProject(), &attached);
    EXPECT_EQ(core.GetPreviousProject(), &open);
    EXPECT_FALSE(core.HasBoundProject());

    core.ResetProjectSelection();
    EXPECT_EQ(core.GetCurrentProject(), &open);
    EXPECT_EQ(core.GetPreviousProject(), &attached);
    EXPECT_TRUE(attached.GetIsBound());
    EXPECT_FALSE(attached.GetMoveMeshOnly());
    EXPECT_FALSE(open.GetMoveMeshOnly());
    EXPECT_TRUE(core.HasBoundProject());
    attached.SetIsBound(false);
    EXPECT_FALSE(core.HasBoundProject());
    (void)core.CloseProjects();
}

// A tool's components reach the projects through what Core hands the tools: the tip in the
// current project's coordinates (the origin without one), and the attached and bound project.
TEST(CoreTest, ToolsMapTheTipIntoTheCurrentProjectAndSeeTheBoundOne) {
    Core core;
    // What Core hands every tool (a session with a window builds its tool chains with it).
    const ToolchainServices services = MakeToolchainServices(core);
    const auto tool = std::make_shared<Toolchain>(ToolDescription::Named("transformTool"), true, &services.context);
    DefaultToolDevices* devices = tool->AddComponent<DefaultToolDevices>();
    auto controller = std::make_shared<KZ::VR::DesktopController>("right");
    controller->SetPosition(glm::vec3(0.3f, -0.2f, 1.1f));
    EXPECT_EQ(devices->GetControllerTipInProject(*controller), glm::vec3(0.0f));

    // Placed in the room without the renderers that need a window.
    struct PlacedProject : VoxelProject {
        PlacedProject(ProjectSession* session, bool attached) : VoxelProject(session, attached) {
            m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
        }
    };
    PlacedProject open(core.GetProjectSession(), false);
    PlacedProject attached(core.GetProjectSession(), true);
    core.SetProject(&open);
    core.SetAttachedProject(&attached);
    core.ResetProjectSelection();
    ITransformation* transformation = open.GetTransformation();
    ASSERT_NE(transformation, nullptr);
    transformation->SetScale(0.25f);
    transformation->SetPosition(glm::vec3(1.0f, 2.0f, 0.5f));
    const glm::vec3 scene = devices->GetControllerTipPosition(*controller);
    const glm::vec3 inProject = devices->GetControllerTipInProject(*controller);
    EXPECT_NEAR(glm::distance(inProject, transformation->WorldToProject(scene)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(transformation->ProjectToWorld(inProject), scene), 0.0f, 1e-5f);
    EXPECT_GT(glm::distance(inProject, scene), 1.0f);

    const ToolContext* context = tool->GetContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->currentProject(), &open);
    EXPECT_EQ(context->attachedProject(), &attached);
    EXPECT_EQ(context->previousProject(), &attached);
    EXPECT_TRUE(context->hasBoundProject());
    attached.SetIsBound(false);
    EXPECT_FALSE(context->hasBoundProject());
    (void)core.CloseProjects();
    EXPECT_EQ(devices->GetControllerTipInProject(*controller), glm::vec3(0.0f));
}

TEST(CoreTest, QueuedTasksFinishAndDeliverBeforeCoreGoes) {
    // A task queued behind a slow one, whose completion would reach session objects.
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::atomic<int> worked{0};
    int completed = 0;
    auto core = std::make_unique<Core>();
    TaskManager& tasks = TaskManager::GetInstance();
    tasks.AddTask(std::make_unique<Task>([&] { std::lock_guard<std::mutex> wait(gate); ++worked; },
                                         [&] { ++completed; }));
    for (int i = 0; i < 8; ++i) tasks.AddTask(std::make_unique<Task>([&] { ++worked; }, [&] { ++completed; }));
    hold.unlock();
    core.reset();
    EXPECT_EQ(worked.load(), 9);
    EXPECT_EQ(completed, 9);
}

TEST(CoreTest, CoreInstallsTheProcessWideSeamsAndKeepsAHostsLogSink) {
    const LoggingFuncType previous = LoggingFunc;
    LoggingFunc = nullptr;
    KZ::Diagnostics::SetSink({});
    {
        Core core;
        // The log goes to the profiler's buffer, the foundation's figures to the profiler.
        EXPECT_EQ(LoggingFunc.load(), &LogBufferSink);
        LogBuffer::Instance().Clear();
        Print(LogWarning, "from %s", "below");
        EXPECT_EQ(LogBuffer::Instance().GetText(), "W: from below\n");
        KZ::Diagnostics::SetReservedBytes(123456);
        EXPECT_EQ(Profiler::Instance().GetReservedBytes(), 123456u);
    }
    const LoggingFuncType hostSink = [](const char*, va_list) {};
    LoggingFunc = hostSink;
    {
        Core core;
        EXPECT_EQ(LoggingFunc.load(), hostSink);
    }
    LoggingFunc = previous;
}

TEST(ApplicationTest, InitWithoutAWindowBuildsTheHeadlessPartsAndFreesCleanly) {
    qvApplication app;
    app.SetHasGlfw(false);
    ASSERT_EQ(app.Init(), 0);
    ASSERT_TRUE(app.IsInitialised());
    EXPECT_FALSE(app.GetCore().HasGlfw());
    EXPECT_EQ(app.GetCore().GetCamera(), nullptr);
    EXPECT_EQ(app.GetCore().GetBuildNumber(), 0);
    EXPECT_NE(app.GetVersionChecker(), nullptr);
    EXPECT_NE(app.GetUsageReporter(), nullptr);
    EXPECT_GE(app.GetAboutJSONParser()->GetLicenseList().size(), 10u);
    EXPECT_EQ(app.GetCameraController(), nullptr);
    EXPECT_EQ(app.GetCaptureTarget(), nullptr);
    {
        QvTest::LogRecorder log;
        EXPECT_EQ(app.Init(), 1);
        EXPECT_TRUE(log.Contains("twice"));
    }
    app.Free();
    EXPECT_FALSE(app.IsInitialised());
    EXPECT_EQ(app.GetVersionChecker(), nullptr);
}

TEST(ApplicationTest, FreeWithoutInitOnlyWarns) {
    QvTest::LogRecorder log;
    qvApplication app;
    app.Free();
    app.Free();
    EXPECT_TRUE(log.Contains("qvApplication::Free() was called, but qvApplication has already been freed!"));
    EXPECT_FALSE(app.IsInitialised());
}

// Nothing here mounts an archive: the program folder of these tests holds none, the engine's
// own folder is an empty one, and the working folders below hold none or a damaged one.
TEST(ResourceArchiveTest, MissingOrDamagedArchiveStopsTheStartWithAClearError) {
    QvTest::ScratchDir dir;
    std::filesystem::create_directories(dir / "empty" / "run");
    std::filesystem::create_directories(dir / "engine" / "Qvistor");
    std::filesystem::create_directories(dir / "damaged");
    {
        std::ofstream out(dir / "damaged" / "data.kz", std::ios::binary);
        out << "this is not an archive";
    }
    const struct {
        const char* folder;
        const char* message;
    } k_cases[] = {{"empty/run", "Missing data.kz"}, {"damaged", "damaged"}};
    const std::filesystem::path previous = std::filesystem::current_path();
    for (const auto& c : k_cases) {
        std::filesystem::current_path(dir / c.folder);
        QvTest::LogRecorder log;
        const bool mounted = KZ::MountDataArchive(dir / "engine") != nullptr;
        std::filesystem::current_path(previous);
        EXPECT_FALSE(mounted) << c.folder;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
}

}  // namespace
