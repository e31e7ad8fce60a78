// The screen saver in the running application: the projects it picks open through the
// application on the frame thread's next round of posted work.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "dronecamera/dronecamera.h"
#include "application/core/executiondriver.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver/screensaver.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

// Runs the screen saver inside an undecorated application without showing a project until queued
// work is processed. Two small projects are made on disk once for the suite, and each test starts
// its own driver and enters both in that application's volume library. A test then sets the
// keywords, asks the saver for the next project and drains the main thread's tasks by hand, since
// the open happens only in that drain.
class ScreenSaverAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvTest::ScratchDir();
        // The second project is made only if the first succeeded. The result is kept in a flag so
        // that SetUp stops each test before a driver starts.
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1) && QvTest::MakeProject(s_dir->Path(), "rgb", 3, 1);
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
        for (const char* name : {"grey", "rgb"}) {
            VolumeLibrary::LibraryEntry entry;
            entry.name = name;
            entry.path = (s_dir->Path() / name / (std::string(name) + ".qvg")).string();
            // The keywords used below occur only in these notes, not in the names: "brain" selects
            // grey and "mouse" selects rgb.
            entry.notes = std::string(name) == "grey" ? "brain, confocal" : "mouse";
            m_core->GetVolumeLibrary()->PutEntry(entry, "", false);
        }
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    ExecutionDriver m_driver;
    // Both pointers are borrowed from the driver and are set anew for each test.
    qvApplication* m_app = nullptr;
    Core* m_core = nullptr;
};

QvTest::ScratchDir* ScreenSaverAppTest::s_dir = nullptr;
bool ScreenSaverAppTest::s_made = false;

TEST_F(ScreenSaverAppTest, CoreHoldsTheDroneCameraAndTheScreenSaver) {
    ASSERT_NE(m_core->GetDroneCamera(), nullptr);
    ASSERT_NE(m_core->GetScreenSaver(), nullptr);
    ASSERT_NE(m_core->GetCaptureManager(), nullptr);
    EXPECT_NE(m_core->GetDroneCamera()->GetNode(), nullptr);
    // The window's size reaches the drone's capture size.
    m_app->SetScreenViewportSize({800, 600, 800, 600});
    EXPECT_EQ(m_core->GetDroneCamera()->GetCaptureSize().m_framebufferWidth, 800);
}

TEST_F(ScreenSaverAppTest, ChosenProjectOpensInALaterRoundOfTheFrame) {
    ConfigManager::SetStringVariable("exhibitModeKeywords", "brain");
    ScreenSaver* saver = m_core->GetScreenSaver();
    saver->ShowNextProject();
    EXPECT_EQ(m_core->GetProject(), nullptr) << "never in the middle of the update that asked";
    TaskManager::GetInstance().ProcessMainThreadTasks();
    ASSERT_NE(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "grey");

    // The open project is the only match: nothing changes.
    BaseProject* open = m_core->GetProject();
    saver->ShowNextProject();
    TaskManager::GetInstance().ProcessMainThreadTasks();
    // Comparing pointers, not names, also catches the same project being closed and opened again.
    EXPECT_EQ(m_core->GetProject(), open);

    // Both entries match now, but grey is already open, so rgb is the one possible pick and the
    // result does not depend on chance.
    ConfigManager::SetStringVariable("exhibitModeKeywords", "brain,mouse");
    saver->ShowNextProject();
    TaskManager::GetInstance().ProcessMainThreadTasks();
    ASSERT_NE(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "rgb");
    (void)m_app->CloseOpenedProject();
}

// A pick still queued when the application goes opens nothing afterwards.
TEST_F(ScreenSaverAppTest, PickQueuedWhileTheApplicationGoesOpensNothing) {
    ConfigManager::SetStringVariable("exhibitModeKeywords", "mouse");
    m_core->GetScreenSaver()->ShowNextProject();
    // Freeing must come between the request and the drain, so that the queued pick runs against an
    // application that has already gone.
    m_app->Free();
    TaskManager::GetInstance().ProcessMainThreadTasks();
    EXPECT_FALSE(m_app->IsInitialised());
}

}  // namespace
