// The screen saver on a fake clock (the frame times given to Update), a scripted headset and
// a library generated in a scratch folder.
#include "screensaver/screensaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "datalibraries/volumelibrary.h"
#include "rendering/kzvr/nullvr.h"
#include "projectfileio/projectio.h"
#include "screensaver/projectopener.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// The desktop back end with a head that the test moves and a proximity sensor it sets.
class ScriptedHeadset : public KZ::VR::NullVR {
public:
    glm::vec3 GetHeadPosition() override { return head; }
    bool IsHeadsetWorn() override { return worn; }
    glm::vec3 head{0.0f, 0.0f, 1.7f};
    bool worn = true;
};

// Opens at once: the named project becomes the open one.
class RecordingOpener : public ProjectOpener {
public:
    explicit RecordingOpener(std::string& current) : m_current(current) {}
    void OpenLibraryProject(const std::string& name, const std::string& path) override {
        opened.push_back(name);
        paths.push_back(path);
        m_current = name;
    }
    std::vector<std::string> opened;
    std::vector<std::string> paths;

private:
    std::string& m_current;
};

// A tool chain that notes its default-tool selection.
struct LoggingToolchain {
    explicit LoggingToolchain(std::vector<std::string>& log) : m_log(log) {}
    void SelectDefaultTools() { m_log.push_back("default tools"); }
    std::vector<std::string>& m_log;
};

class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetStringVariable("exhibitModeKeywords", "brain, mouse");
        ScreenSaver::Services services;
        services.library = &m_library;
        services.vr = [this] { return m_vr ? &m_headset : nullptr; };
        services.isVRActive = [this] { return m_vr; };
        services.projectName = [this](std::string& name) {
            name = m_current;
            return !m_current.empty();
        };
        services.resetProjectPosition = [this] { m_log.push_back("reset position"); };
        services.setProjectFoveated = [this](bool on) { m_log.push_back(on ? "foveated" : "not foveated"); };
        services.resetCameraTransformation = [this] { m_log.push_back("reset camera"); };
        services.setPlayIntroSequence = [this](bool on) { m_log.push_back(on ? "intro" : "no intro"); };
        services.disableDroneCamera = [this] { m_log.push_back("drone off"); };
        services.hideDisplayViews = [this] { m_log.push_back("views hidden"); };
        m_saver = std::make_unique<ScreenSaver>(services);
        m_saver->SetToolchain(std::make_shared<LoggingToolchain>(m_log));
        m_opener = std::make_shared<RecordingOpener>(m_current);
        m_saver->SetProjectOpener(m_opener);
        // The first update takes the head as its reference.
        m_saver->Update(0.0f);
        m_log.clear();
    }

    // A library entry; a project file is written for it unless told otherwise.
    void AddEntry(const std::string& name, const std::string& notes, bool projectFile = true) {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.notes = notes;
        entry.path = (m_folder / (name + ".qvg")).string();
        if (projectFile)
            std::filesystem::copy_file(Container(), entry.path, std::filesystem::copy_options::overwrite_existing);
        m_library.PutEntry(entry, "", false);
    }
    // An empty project's container, made once: only a file that opens as one counts.
    std::filesystem::path Container() {
        const std::filesystem::path made = m_folder / "made" / "made" / "made.qvg";
        if (!std::filesystem::exists(made)) {
            ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_folder / "made", "made"));
            project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(32), 1, 1);
            EXPECT_TRUE(project.Finish());
        }
        return made;
    }
    void Run(float seconds, float dt = 0.25f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) m_saver->Update(dt);
    }
    bool Logged(const std::string& what) const {
        return std::find(m_log.begin(), m_log.end(), what) != m_log.end();
    }

    QvTest::ScratchDir m_folder;
    VolumeLibrary m_library;
    ScriptedHeadset m_headset;
    bool m_vr = true;
    std::string m_current;
    std::vector<std::string> m_log;
    std::unique_ptr<ScreenSaver> m_saver;
    std::shared_ptr<RecordingOpener> m_opener;
};

TEST_F(ScreenSaverTest, ExhibitModePutsDefaultToolsBackAndHidesTheViews) {
    m_saver->SetIsExhibitMode(true);
    EXPECT_TRUE(m_saver->GetIsExhibitMode());
    EXPECT_EQ(m_log, (std::vector<std::string>{"default tools", "views hidden"}));
    m_log.clear();
    m_saver->SetIsExhibitMode(false);
    EXPECT_FALSE(m_saver->GetIsExhibitMode());
    EXPECT_TRUE(m_log.empty());
}

// The saver keeps a share of the tool chain it was given (the caller's may go) and selects
// through the last one; an empty chain selects nothing.
TEST_F(ScreenSaverTest, TheStoredToolchainSelectsTheDefaultTools) {
    std::vector<std::string> other;
    auto chain = std::make_shared<LoggingToolchain>(other);
    std::weak_ptr<LoggingToolchain> kept = chain;
    m_saver->SetToolchain(std::move(chain));
    EXPECT_FALSE(kept.expired());
    m_saver->SetIsExhibitMode(true);
    EXPECT_EQ(other, (std::vector<std::string>{"default tools"}));
    EXPECT_EQ(m_log, (std::vector<std::string>{"views hidden"}));

    m_saver->SetToolchain(std::shared_ptr<LoggingToolchain>());
    EXPECT_TRUE(kept.expired());
    EXPECT_FALSE(m_saver->HasToolchain());
    m_saver->SetIsExhibitMode(true);
    EXPECT_EQ(other.size(), 1u);
}

// 15 s of stillness in VR start the loop, and a still headset with no project open gets the
// first matching project at once; the keyword match is case-sensitive.
TEST_F(ScreenSaverTest, StartsAfterFifteenStillSecondsAndCyclesMatchingProjects) {
    AddEntry("alpha", "a brain slice");
    AddEntry("bravo", "the whole mouse");
    AddEntry("charlie", "a Mouse, capitalised");
    AddEntry("delta", "more brain");
    AddEntry("echo", "brain, but no project file", false);
    m_current = "alpha";

    Run(14.75f);
    EXPECT_FALSE(m_saver->GetIsScreenSaverOn());
    m_saver->Update(0.25f);
    ASSERT_TRUE(m_saver->GetIsScreenSaverOn());
    EXPECT_EQ(m_log, (std::vector<std::string>{"drone off", "reset position", "intro", "not foveated"}));

    // Every 38 s the next match in library order, wrapping: charlie and echo never qualify.
    Run(37.75f);
    EXPECT_TRUE(m_opener->opened.empty());
    m_saver->Update(0.25f);
    Run(38.0f);
    Run(38.0f);
    EXPECT_EQ(m_opener->opened, (std::vector<std::string>{"bravo", "delta", "alpha"}));
    EXPECT_EQ(m_opener->paths.front(), (m_folder / "bravo.qvg").string());

    // Closing the project: the loop opens the first match at once.
    m_current.clear();
    m_saver->Update(0.01f);
    EXPECT_EQ(m_opener->opened.back(), "alpha");
}

TEST_F(ScreenSaverTest, MovementEndsTheLoop) {
    AddEntry("alpha", "brain");
    m_current = "alpha";
    Run(15.0f);
    ASSERT_TRUE(m_saver->GetIsScreenSaverOn());
    m_log.clear();
    m_headset.head.x += 0.03f;  // within 5 cm: still on
    m_saver->Update(0.25f);
    EXPECT_TRUE(m_saver->GetIsScreenSaverOn());
    m_headset.head.x += 0.03f;
    m_saver->Update(0.25f);
    EXPECT_FALSE(m_saver->GetIsScreenSaverOn());
    EXPECT_EQ(m_log, (std::vector<std::string>{"no intro", "foveated"}));
    EXPECT_EQ(m_saver->GetHeadMovement(), 0.0f) << "the moved head is the new reference";
    Run(14.75f);
    EXPECT_FALSE(m_saver->GetIsScreenSaverOn()) << "stillness is counted from zero again";
}

// The reference is renewed only once the head has left it by 5 mm, so a slow drift counts.
TEST_F(ScreenSaverTest, SlowDriftStillCountsAsMovement) {
    for (int frame = 0; frame < 400; ++frame) {
        m_headset.head.y += 0.004f;
        m_saver->Update(0.1f);
        ASSERT_LT(m_saver->GetIdleSeconds(), 0.25f) << frame;
    }
    EXPECT_FALSE(m_saver->GetIsScreenSaverOn());
}

TEST_F(ScreenSaverTest, NeverStartsWithoutVR) {
    m_vr = false;
    Run(60.0f);
    EXPECT_FALSE(m_saver->GetIsScreenSaverOn());
    EXPECT_EQ(m_saver->GetIdleSeconds(), 0.0f);
}

TEST_F(ScreenSaverTest, PuttingTheHeadsetOnResetsTheKeyFrameCamera) {
    m_headset.worn = false;
    m_saver->Update(0.1f);
    m_headset.worn = true;
    m_saver->Update(0.1f);
    m_saver->Update(0.1f);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "reset camera"), 1);
}

// Libraries and settings where nothing can be shown: nothing is opened and nothing breaks.
TEST_F(ScreenSaverTest, NothingToShowChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;  // name, notes
        std::string keywords;
        std::string current;
    } const k_cases[] = {
        {"empty library", {}, "brain", ""},
        {"empty library, project open", {}, "brain", "alpha"},
        {"no match", {{"alpha", "liver"}, {"bravo", "heart"}}, "brain", ""},
        {"no match, project open", {{"alpha", "liver"}, {"bravo", "heart"}}, "brain", "alpha"},
        {"only the open project matches", {{"alpha", "brain"}, {"bravo", "heart"}}, "brain", "alpha"},
        {"open project not in the library", {{"bravo", "heart"}}, "", "zulu"},
    };
    for (const Case& c : k_cases) {
        for (const auto& entry : m_library.GetLibraryEntries()) m_library.DeleteEntry(entry.name);
        for (const auto& [name, notes] : c.entries) AddEntry(name, notes);
        ConfigManager::SetStringVariable("exhibitModeKeywords", c.keywords);
        m_current = c.current;
        m_opener->opened.clear();
        m_saver->ShowNextProject();
        EXPECT_TRUE(m_opener->opened.empty()) << c.what;
        EXPECT_EQ(m_current, c.current) << c.what;
    }
}

// Without keywords every entry that is a project file is shown in turn.
TEST_F(ScreenSaverTest, EmptyKeywordsShowEveryProjectFile) {
    AddEntry("alpha", "");
    AddEntry("bravo", "anything", false);
    AddEntry("charlie", "anything else");
    ConfigManager::SetStringVariable("exhibitModeKeywords", "");
    for (int i = 0; i < 3; ++i) m_saver->ShowNextProject();
    EXPECT_EQ(m_opener->opened, (std::vector<std::string>{"alpha", "charlie", "alpha"}));
}

TEST_F(ScreenSaverTest, KeywordsAreSplitAtCommasAndTrimmed) {
    struct Case {
        std::string setting;
        std::vector<std::string> keywords;
    } const k_cases[] = {
        {"", {""}},
        {"brain, mouse", {"brain", "mouse"}},
        {" brain ,,\tmouse ,", {"brain", "mouse"}},
        {" , ", {""}},
        {"white matter", {"white matter"}},
    };
    for (const Case& c : k_cases) EXPECT_EQ(ScreenSaver::SplitKeywords(c.setting), c.keywords) << c.setting;
}

}  // namespace
