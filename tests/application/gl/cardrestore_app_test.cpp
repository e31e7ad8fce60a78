// Cards in the running application: a card of the current view, and its restore through the
// application's menus, projects and viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/testsupport.h"

namespace {

class CardRestoreAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QvTest::MakeProject(m_dir.Path(), "grey", 1, 1));
        ASSERT_TRUE(QvTest::MakeProject(m_dir.Path(), "rgb", 3, 1));
        // The scratch home's program folder needs the engine's resource archive too.
        const std::filesystem::path archive = KZ::FileSystem::GetAbsolutePath("data.kz", KZ::Location::ProgramFiles);
        std::filesystem::create_directories(archive.parent_path());
        std::filesystem::copy_file(QV_DATA_ARCHIVE, archive, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_app = m_driver.GetApp();
        m_core = m_app->GetCorePointer();
        m_cards = m_core->GetCardManager();
        ASSERT_NE(m_cards, nullptr);
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name / (name + ".qvg")).string(); }
    // Frames until no restore is queued or shared (at most five seconds).
    bool RunRestore() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            m_driver.Update();
        } while ((m_cards->HasPendingRestore() || m_cards->IsRestoringSharedCard()) &&
                 std::chrono::steady_clock::now() < deadline);
        return !m_cards->HasPendingRestore() && !m_cards->IsRestoringSharedCard();
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    ExecutionDriver m_driver;
    qvApplication* m_app = nullptr;
    Core* m_core = nullptr;
    CardManager* m_cards = nullptr;
};

}  // namespace

TEST_F(CardRestoreAppTest, ACardOfTheViewRestoresItsProjectAndViewer) {
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("rgb")));
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("grey")));
    KZ::VRWorldTransform* world = m_core->GetVRWorldTransform();
    KZ::Camera* camera = m_core->GetCamera();
    camera->SetDirection(glm::vec3(1.0f, 1.0f, -0.5f));
    world->SetRotation(0.7f);
    world->SetOffset(glm::vec3(0.5f, -2.0f, 1.25f));
    const CardRecord card = m_cards->CreateCard();
    EXPECT_EQ(card.m_projectName, "grey");
    EXPECT_EQ(card.m_title.size(), 14u);
    EXPECT_EQ(card.m_title.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(card.m_description, "No Description");
    EXPECT_TRUE(card.m_hasPose);
    EXPECT_FALSE(card.m_has_2);
    EXPECT_EQ(card.m_projectName_2, "");
    EXPECT_EQ(card.m_position_2, CardRecord().m_position_2);
    EXPECT_EQ(card.m_currentFrame, 0);
    EXPECT_NE(card.m_shaderSettings.find("ActiveRenderer"), std::string::npos);
    EXPECT_NEAR(glm::distance(card.m_user_position, world->GetTransformedCenter()), 0.0f, 1e-5f);

    // Elsewhere, with another project, without a session.
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("rgb")));
    camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    world->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
    m_cards->RestoreState(card);
    // Nothing changes before the frame thread's next round.
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "rgb");
    ASSERT_TRUE(RunRestore());
    // The card's project is open and named.
    ASSERT_NE(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "grey");
    EXPECT_FALSE(m_core->HasAttachedProject());
    // The menus: start-up, main menu, idle.
    EXPECT_TRUE(m_core->GetMenuStateMachine()->HasThreeStates());
    // The viewer is back where the card was taken.
    EXPECT_NEAR(glm::distance(world->GetTransformedCenter(), card.m_user_position), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(camera->GetDirection(), glm::normalize(glm::vec3(1.0f, 1.0f, -0.5f))), 0.0f, 1e-4f);
}

TEST_F(CardRestoreAppTest, ASecondProjectAttachesAndAMissingOneDoesNot) {
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("grey"), PathOf("rgb")));
    CardRecord card = m_cards->CreateCard();
    ASSERT_TRUE(card.m_has_2);
    EXPECT_EQ(card.m_projectName_2, "rgb");
    (void)m_app->CloseOpenedProject();
    m_cards->RestoreState(card);
    ASSERT_TRUE(RunRestore());
    ASSERT_NE(m_core->GetAttachedProject(), nullptr);
    EXPECT_EQ(m_core->GetAttachedProject()->GetProjectName(), "rgb");
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "grey");
    // An attached project missing from the library is skipped; a missing main project opens
    // nothing and leaves the menus at the start.
    card.m_projectName_2 = "gone";
    m_cards->RestoreState(card);
    ASSERT_TRUE(RunRestore());
    EXPECT_FALSE(m_core->HasAttachedProject());
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "grey");
    (void)m_app->CloseOpenedProject();
    card.m_projectName = "gone";
    m_cards->RestoreState(card);
    ASSERT_TRUE(RunRestore());
    EXPECT_EQ(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetMenuStateMachine()->GetStateCount(), 2u);
}

TEST_F(CardRestoreAppTest, TheWristMenuFollowsTheCardsProjects) {
    MenuStateMachine& menus = *m_core->GetMenuStateMachine();
    auto boxes = [&menus] {
        int count = 0;
        for (int k = 0; k < 4; ++k)
            if (menus.GetWristMenuRoot() && menus.GetWristMenuRoot()->FindElement("Checkbox" + std::to_string(k))) ++count;
        return count;
    };
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("rgb")));
    ASSERT_EQ(boxes(), 3);
    const CardRecord alone = m_cards->CreateCard();
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("rgb"), PathOf("grey")));
    ASSERT_EQ(boxes(), 0);
    const CardRecord attached = m_cards->CreateCard();
    ASSERT_TRUE(m_app->OpenProjectByPath(PathOf("grey")));
    ASSERT_EQ(boxes(), 0);

    // The three-channel project alone: three boxes on the wrist.
    m_cards->RestoreState(alone);
    ASSERT_TRUE(RunRestore());
    ASSERT_EQ(m_core->GetProject()->GetProjectName(), "rgb");
    EXPECT_EQ(boxes(), 3);
    // With a second project attached the wrist shows nothing.
    m_cards->RestoreState(attached);
    ASSERT_TRUE(RunRestore());
    ASSERT_TRUE(m_core->HasAttachedProject());
    EXPECT_EQ(boxes(), 0);
}
