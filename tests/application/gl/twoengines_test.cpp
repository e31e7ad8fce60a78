// Two engines in one process under Xvfb: the application's Core and a second Core made with a
// window beside it. Each keeps its own tools' drag, its own menus and, when given its own, its
// own settings, so a grab, a menu change or a setting in one leaves the other as it was.
#include <gtest/gtest.h>

#include <memory>

#include <glm/vec2.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "configsettings/configsettings.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "menustates/menustatemachine.h"
#include "application/frame/qvapplication.h"
#include "application/services/tools/coretoolservices.h"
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
    (void)first.ReturnToStart();
    EXPECT_GT(firstMenus.GetStateCount(), 0u);
    second.reset();
}

TEST_F(TwoEnginesTest, ASettingChangedInOneEngineDoesNotReachTheOther) {
    Core& first = *m_driver.GetApp()->GetCorePointer();
    const char* const k_secondFile = "config.second.xml";
    auto settings = std::make_unique<ConfigSettings>(k_secondFile);
    ASSERT_TRUE(settings->LoadConfig());
    ConfigSettings& secondSettings = *settings;
    auto second = std::make_unique<Core>(glm::ivec2(72), true, std::string(), std::move(settings));
    ASSERT_EQ(&second->GetSettings(), &secondSettings);
    // The application's engine keeps the process's settings, which code outside any engine reads.
    ASSERT_EQ(&first.GetSettings(), &ConfigManager::Default());

    // Grabbing the world on and demo mode off in the first engine; the opposite in the second,
    // set after, so that a shared store would leave both as the second.
    first.GetSettings().SetBoolVariable("grabMove", true);
    first.GetSettings().SetBoolVariable("demoMode", false);
    secondSettings.SetBoolVariable("grabMove", false);
    secondSettings.SetBoolVariable("demoMode", true);

    // A tool reads its own engine's setting: only the first engine's trigger grabs.
    ToolchainManager& firstTools = *first.GetToolchainManager();
    ToolchainManager& secondTools = *second->GetToolchainManager();
    ASSERT_TRUE(firstTools.SetTool(true, "transformTool"));
    ASSERT_TRUE(secondTools.SetTool(true, "transformTool"));
    const ToolchainPtr mine = firstTools.GetTool(true);
    const ToolchainPtr other = secondTools.GetTool(true);
    ASSERT_TRUE(mine && other);
    auto hand = std::make_shared<KZ::VR::DesktopController>("right");
    constexpr int k_trigger = 4;
    mine->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, k_trigger); });
    other->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, k_trigger); });
    EXPECT_TRUE(MovementComponent::IsDragging(mine.get())) << "grabbing is on in the first engine";
    EXPECT_FALSE(MovementComponent::IsDragging(other.get())) << "grabbing is off in the second engine";
    mine->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, nullptr, k_trigger); });
    other->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, nullptr, k_trigger); });

    // A menu reads its own engine's setting: in demo mode the start-up menu's button opens
    // nothing, so only the first engine's opens the project list.
    MenuStateMachine& firstMenus = *first.GetMenuStateMachine();
    MenuStateMachine& secondMenus = *second->GetMenuStateMachine();
    const size_t firstStates = firstMenus.GetStateCount();
    const size_t secondStates = secondMenus.GetStateCount();
    firstMenus.OnMenuButton();
    secondMenus.OnMenuButton();
    EXPECT_GT(firstMenus.GetStateCount(), firstStates) << "demo mode is off in the first engine";
    EXPECT_EQ(secondMenus.GetStateCount(), secondStates) << "demo mode is on in the second engine";
    // The services an engine hands its tools read its own settings too.
    EXPECT_FALSE(MakeToolchainServices(first).demoMode()) << "demo mode is off in the first engine's services";
    EXPECT_TRUE(MakeToolchainServices(*second).demoMode()) << "demo mode is on in the second engine's services";
    (void)first.ReturnToStart();
    second.reset();

    // The second engine's file is its own: the process's file is not where its values went.
    EXPECT_TRUE(ConfigManager::GetBoolVariable("grabMove"));
    for (const char* file : {k_secondFile, "config.second.tmp"})
        if (KZ::FileSystem::IsFile(file, KZ::Location::LocalAppData)) KZ::FileSystem::Delete(file, KZ::Location::LocalAppData);
}

}  // namespace
