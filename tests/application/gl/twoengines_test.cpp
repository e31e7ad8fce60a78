// Two engines in one process under Xvfb: the application's Core and a second Core made with a
// window beside it. Each keeps its own tools' drag and its own menus, so a grab or a menu change
// in one leaves the other as it was.
#include <gtest/gtest.h>

#include <memory>

#include <glm/vec2.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzvr/kzvrcontroller.h"
#include "menustates/menustatemachine.h"
#include "application/frame/qvapplication.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolchainmanager.h"

namespace {

class TwoEnginesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("MSAA", false);
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.Update();
    }
    void TearDown() override { ConfigManager::LoadConfig(); }

    ExecutionDriver m_driver;
};

TEST_F(TwoEnginesTest, AGrabAndAMenuChangeInOneEngineDoNotReachTheOther) {
    Core& first = *m_driver.GetApp()->GetCorePointer();
    auto second = std::make_unique<Core>(glm::ivec2(72), true);
    ConfigManager::SetBoolVariable("grabMove", true);

    // The same tool in the right hand of each engine; the trigger in the first grabs its world.
    ToolchainManager& firstTools = *first.GetToolchainManager();
    ToolchainManager& secondTools = *second->GetToolchainManager();
    ASSERT_TRUE(firstTools.SetTool(true, "transformTool"));
    ASSERT_TRUE(secondTools.SetTool(true, "transformTool"));
    const ToolchainPtr mine = firstTools.GetTool(true);
    const ToolchainPtr other = secondTools.GetTool(true);
    ASSERT_TRUE(mine && other);
    ASSERT_NE(mine.get(), other.get());
    auto hand = std::make_shared<KZ::VR::DesktopController>("right");
    constexpr int k_trigger = 4;
    mine->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, k_trigger); });
    EXPECT_TRUE(MovementComponent::IsDragging(mine.get()));
    EXPECT_FALSE(MovementComponent::IsDragging(other.get())) << "the other engine's world is not grabbed";
    // The other engine's release does not end this engine's drag.
    other->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, nullptr, k_trigger); });
    EXPECT_TRUE(MovementComponent::IsDragging(mine.get()));
    mine->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, nullptr, k_trigger); });
    EXPECT_FALSE(MovementComponent::IsDragging(mine.get()));

    // Both start at the start-up menu; clearing the first engine's menus leaves the second's.
    MenuStateMachine& firstMenus = *first.GetMenuStateMachine();
    MenuStateMachine& secondMenus = *second->GetMenuStateMachine();
    const size_t secondStates = secondMenus.GetStateCount();
    ASSERT_GT(secondStates, 0u);
    firstMenus.ClearStates();
    EXPECT_EQ(firstMenus.GetStateCount(), 0u);
    EXPECT_EQ(secondMenus.GetStateCount(), secondStates);
    first.ReturnToStart();
    EXPECT_GT(firstMenus.GetStateCount(), 0u);
    second.reset();
}

}  // namespace
