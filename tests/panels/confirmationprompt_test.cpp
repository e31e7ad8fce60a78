// The confirmation prompt: where its spheres float in front of the head, which of them can be
// touched, and what choosing one does.
#include "panels/confirmationprompt.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kztexture/kztexture.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A head turned and away from the room's origin, so that no term of the placement
        // can hide behind a zero.
        m_world.SetCenter(glm::vec3(0.5f, -1.0f, 1.6f));
        glm::mat4 head = glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        head[3] = glm::vec4(0.2f, 0.3f, 0.1f, 1.0f);
        m_world.SetReferenceMatrix(head);
        m_scene.objects = &m_objects;
        m_scene.world = &m_world;
        m_prompt = std::make_unique<ConfirmationPrompt>(m_scene);
    }
    glm::vec3 Position(int option) const { return m_prompt->GetOptionObject(option)->m_position; }
    bool Enabled(int option) const { return m_prompt->GetOptionObject(option)->m_enabled; }

    KZ::VRWorldTransform m_world;
    ObjectScene m_objects;
    PanelScene m_scene;
    std::unique_ptr<ConfirmationPrompt> m_prompt;
};

void ExpectNear(const glm::vec3& got, const glm::vec3& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

TEST_F(PromptTest, SpheresFloatBeforeTheHeadTwoOrThreeApart) {
    const glm::mat4 head = m_world.GetCombinedMatrix();
    const glm::vec3 right(head[0]);
    const glm::vec3 middle = m_world.GetTransformedCenter() + glm::vec3(head[3]) - 0.4f * glm::normalize(glm::vec3(head[2])) -
                             0.125f * glm::vec3(head[1]);
    struct Case {
        bool thirdIcon;
        float apart;  // between options 1 and 2, metres
    };
    for (const Case& c : {Case{false, 0.2f}, Case{true, 0.24f}}) {
        SCOPED_TRACE(c.thirdIcon ? "three options" : "two options");
        m_prompt->SetOption3Icon(c.thirdIcon ? KZ::Texture::Create() : nullptr);
        m_prompt->Show(true);
        m_prompt->Update();
        EXPECT_NEAR(glm::distance(Position(0), Position(1)), c.apart, 1e-5f);
        // Option 1 to the right, option 2 to the left, the third in the middle between them.
        ExpectNear(Position(0), middle + 0.5f * c.apart * right);
        ExpectNear(Position(1), middle - 0.5f * c.apart * right);
        EXPECT_EQ(Enabled(2), c.thirdIcon);
        if (c.thirdIcon) ExpectNear(Position(2), 0.5f * (Position(0) + Position(1)));
        EXPECT_EQ(m_objects.GetClosestObject(Position(0), 0.0f), m_prompt->GetOptionObject(0));
    }
}

TEST_F(PromptTest, ChoosingRunsTheCallbackOnceAndHidesThePrompt) {
    std::vector<int> chosen;
    m_prompt->SetOption1Callback([&chosen] { chosen.push_back(1); });
    m_prompt->SetOption3Callback([&chosen] { chosen.push_back(3); });
    m_prompt->Update();
    EXPECT_FALSE(Enabled(0) || Enabled(1) || Enabled(2)) << "a hidden prompt cannot be touched";

    m_prompt->SetOption3Icon(KZ::Texture::Create());
    m_prompt->Show(true);
    m_prompt->Update();
    ASSERT_TRUE(Enabled(0) && Enabled(1) && Enabled(2));
    m_prompt->GetOptionObject(2)->OnRelease();
    EXPECT_EQ(chosen, std::vector<int>{3});
    EXPECT_FALSE(m_prompt->IsShown());
    m_prompt->Update();
    EXPECT_FALSE(Enabled(0) || Enabled(1) || Enabled(2));
    // A late release of a sphere of the closed prompt chooses nothing.
    m_prompt->GetOptionObject(0)->OnRelease();
    EXPECT_EQ(chosen, std::vector<int>{3});

    // The third icon went with the choice: the next prompt has two options.
    m_prompt->Show(true);
    m_prompt->Update();
    EXPECT_FALSE(m_prompt->HasThirdOption());
    EXPECT_FALSE(Enabled(2));
    // Option 2 has no callback: choosing it does nothing and the prompt stays for a real choice.
    m_prompt->GetOptionObject(1)->OnRelease();
    EXPECT_TRUE(m_prompt->IsShown());
    m_prompt->GetOptionObject(0)->OnRelease();
    EXPECT_EQ(chosen, (std::vector<int>{3, 1}));
    EXPECT_FALSE(m_prompt->IsShown());
}

TEST_F(PromptTest, ACallbackMayAskAgain) {
    int asked = 0;
    m_prompt->SetOption1Callback([this, &asked] {
        ++asked;
        m_prompt->Show(true);
    });
    m_prompt->Show(true);
    m_prompt->GetOptionObject(0)->OnRelease();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_prompt->IsShown()) << "the follow-up question stays shown";
}

TEST_F(PromptTest, TextsAndIconsKeepBetweenPrompts) {
    const std::shared_ptr<KZ::Texture> own = KZ::Texture::Create();
    m_prompt->SetOption1Icon(own);
    m_prompt->Show(true);
    EXPECT_EQ(m_prompt->GetOptionIcon(0), own);
    // Without a window the check mark and the cross are not loaded: both options lose the
    // icons set before, as a tool that asks for the standard pair expects.
    m_prompt->Show(false);
    EXPECT_NE(m_prompt->GetOptionIcon(0), own);
    m_prompt->SetOptionText(5, "ignored");  // outside the three options: nothing happens
    m_prompt->SetOptionCallback(-1, [] {});
}

}  // namespace
