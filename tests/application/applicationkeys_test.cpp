// The application's own key actions on an application without a window.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "kzframework/kzbasicevents.h"
#include "rendering/kzgui/kzguitextfocus.h"
#include "application/frame/qvapplication.h"

namespace {

KZ::BasicEvents::OnKeyEvent Key(int code, int state) {
    KZ::BasicEvents::OnKeyEvent event;
    event.key = code;
    event.state = state;
    return event;
}

TEST(ApplicationKeysTest, ReleasingOTogglesDemoModeUnlessATextFieldIsTyping) {
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("demoMode", false);
    qvApplication app;
    app.SetHasGlfw(false);
    ASSERT_EQ(app.Init(), 0);

    // Presses and repeats do nothing; each release toggles and saves.
    app.OnKeyPressed(Key(14, 1));
    app.OnKeyPressed(Key(14, 4));
    EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
    app.OnKeyPressed(Key(14, 2));
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    ConfigManager::LoadConfig();
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    app.OnKeyPressed(Key(14, 2));
    EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));

    // An "o" typed into a focused text field stays the field's.
    int field = 0;
    KZ::SetGUITextFocus(&field);
    app.OnKeyPressed(Key(14, 2));
    EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
    KZ::ReleaseGUITextFocus(&field);
    app.OnKeyPressed(Key(14, 2));
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SaveConfig();

    // Another field releasing a focus it does not hold changes nothing.
    int other = 0;
    KZ::SetGUITextFocus(&field);
    KZ::ReleaseGUITextFocus(&other);
    EXPECT_TRUE(KZ::HasGUITextFocus());
    KZ::ReleaseGUITextFocus(&field);
    EXPECT_FALSE(KZ::HasGUITextFocus());
    app.Free();
}

}  // namespace
