// The flip menu: when turning the wrist towards the head opens it, how large its items are,
// when their buttons can be grabbed, and what the actions change.
#include "panels/flipmenu.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Gives the menu a world, an object scene and services that read and write plain members. A test
// can thus watch what an action changed, or alter a member itself to act as another tool.
class FlipMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are shared by the whole process, so their values are kept here and put back
        // in TearDown. grabMove is saved but not preset, because one test flips whatever value it
        // finds.
        for (const char* name : {"cutMesh", "grabMove", "demoMode"}) m_saved.emplace_back(name, ConfigManager::GetBoolVariable(name));
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetBoolVariable("cutMesh", false);
        FlipMenu::Services s;
        s.scene.objects = &m_objects;
        s.scene.world = &m_world;
        s.vrInUse = [this] { return m_vr; };
        s.isMuted = [this] { return m_muted; };
        s.setMuted = [this](bool muted) { m_muted = muted; };
        s.podiumShown = [this] { return m_podium; };
        s.setPodiumShown = [this](bool shown) { m_podium = shown; };
        m_menu = std::make_unique<FlipMenu>(s);
        m_menu->Init();
        // The identity puts the wrist in the room's frame, which FaceWrist relies on for the
        // watch's up axis.
        m_menu->SetWristTransform(glm::mat4(1.0f));
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) ConfigManager::SetBoolVariable(name.c_str(), value);
    }
    // The head's backward axis at openness u against the watch's up axis, which is -x for a
    // wrist in the room's frame.
    void FaceWrist(float u) {
        // Keeps both axes at unit length and at right angles; u must lie within -1 and 1. For u =
        // 0.8, s is 0.6 and the backward axis is (-0.8, 0, 0.6), whose dot product with (-1, 0, 0)
        // is 0.8 again.
        const float s = std::sqrt(1.0f - u * u);
        glm::mat4 head(1.0f);
        head[0] = glm::vec4(s, 0.0f, u, 0.0f);
        head[2] = glm::vec4(-u, 0.0f, s, 0.0f);
        m_world.SetReferenceMatrix(head);
    }
    // Comparing "all" with "any" catches a mixed state: they differ exactly when some of the four
    // buttons are enabled and others are not.
    bool ButtonsEnabled() const {
        bool all = true, any = false;
        for (const char* name : {"GrabMove", "Podium", "CutSurfaces", "Mute"}) {
            const bool on = m_menu->GetItem(name)->GetButton()->m_enabled;
            all = all && on;
            any = any || on;
        }
        EXPECT_EQ(all, any) << "the four buttons go together";
        return all;
    }

    std::vector<std::pair<std::string, bool>> m_saved;
    KZ::VRWorldTransform m_world;
    ObjectScene m_objects;
    bool m_vr = true, m_muted = false, m_podium = false;
    std::unique_ptr<FlipMenu> m_menu;
};

TEST_F(FlipMenuTest, OpensWhenTheWatchFacesTheHeadAndGrowsItsItems) {
    struct Case {
        float u;
        bool open;
        float scale;
    };
    // The menu is still closed at 0.8, and the scale grows linearly to full size at 0.9: (0.85 -
    // 0.8) / 0.1 gives 0.5. Beyond that it stays at 1, and a watch turned fully away stays closed.
    const Case cases[] = {{0.0f, false, 0.0f}, {0.8f, false, 0.0f}, {0.85f, true, 0.5f}, {0.9f, true, 1.0f},
                          {1.0f, true, 1.0f},  {-1.0f, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "openness " << c.u);
        FaceWrist(c.u);
        // No time passes in this update, so the size has to follow from the pose alone and not
        // from an animation.
        m_menu->Update(0.0f);
        EXPECT_EQ(m_menu->IsOpen(), c.open);
        const glm::mat4& item = m_menu->GetItem("Mute")->GetWorldTransform();
        // The length of a matrix column is the scale along that axis. The position checked below
        // holds even for the closed menu, whose scale is 0.
        EXPECT_NEAR(glm::length(glm::vec3(item[0])), c.scale, 1e-4f);
        // The item sits at its offset in the turned frame, above the watch.
        EXPECT_NEAR(glm::distance(glm::vec3(item[3]), glm::vec3(-0.031f, 0.0f, 0.0f)), 0.1f, 1e-5f);
    }
}

// Buttons take the open state that the previous update left behind. Frame 0 opens the menu with
// the buttons still off, frame 1 turns them on, frame 2 closes the menu while they stay on, and
// frame 3 turns them off. The last two frames show the same delay when the headset goes out of
// use.
TEST_F(FlipMenuTest, ButtonsFollowTheMenuOneFrameLate) {
    struct Frame {
        bool vr;
        float u;
        bool enabled;  // after this frame's update
    };
    const Frame frames[] = {{true, 0.95f, false}, {true, 0.95f, true}, {true, 0.1f, true},
                            {true, 0.1f, false},  {true, 0.95f, false}, {true, 0.95f, true},
                            {false, 0.95f, true}, {false, 0.95f, false}};
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(::testing::Message() << "frame " << n++);
        m_vr = f.vr;
        // The pose and the headset flag are set before the update, which reads both.
        FaceWrist(f.u);
        m_menu->Update(0.0f);
        EXPECT_EQ(ButtonsEnabled(), f.enabled);
    }
    EXPECT_FALSE(m_menu->IsOpen()) << "no flip menu outside the headset";
}

// Mute has a colour of its own for the active state where the other actions use k_onColour.
// Grabbing twice must return to the start, both in the service and in the item.
TEST_F(FlipMenuTest, MuteTurnsTheMicrophoneRedUnlessInADemonstration) {
    FlipMenuItem& mute = *m_menu->GetItem("Mute");
    mute.GetButton()->OnGrab();
    EXPECT_TRUE(m_muted);
    EXPECT_TRUE(mute.GetState());
    EXPECT_EQ(mute.GetColor(), FlipMenuItem::k_mutedColour);
    mute.GetButton()->OnGrab();
    EXPECT_FALSE(m_muted);
    EXPECT_EQ(mute.GetColor(), FlipMenuItem::k_offColour);

    ConfigManager::SetBoolVariable("demoMode", true);
    mute.GetButton()->OnGrab();
    EXPECT_FALSE(m_muted) << "a demonstration keeps the microphone on";

    // Muted elsewhere (the multiplayer tool): red at the next update.
    m_muted = true;
    // Demonstration mode is still on here: it blocks the grab, but an outside change is shown all
    // the same.
    m_menu->Update(0.0f);
    EXPECT_EQ(mute.GetColor(), FlipMenuItem::k_mutedColour);
}

TEST_F(FlipMenuTest, ActionsToggleTheirSettingsAndFollowChangesMadeElsewhere) {
    FlipMenuItem& cut = *m_menu->GetItem("CutSurfaces");
    cut.GetButton()->OnGrab();
    EXPECT_TRUE(ConfigManager::GetBoolVariable("cutMesh"));
    EXPECT_EQ(cut.GetColor(), FlipMenuItem::k_onColour);
    // Changed behind the menu's back, so the item learns of it at the next update; a grab, in
    // contrast, shows its effect at once.
    ConfigManager::SetBoolVariable("cutMesh", false);
    m_menu->Update(0.0f);
    EXPECT_FALSE(cut.GetState());
    EXPECT_EQ(cut.GetColor(), FlipMenuItem::k_offColour);

    // The starting value depends on the configuration, so the test compares with its opposite
    // instead of a fixed value.
    const bool grab = ConfigManager::GetBoolVariable("grabMove");
    m_menu->GetItem("GrabMove")->GetButton()->OnGrab();
    EXPECT_EQ(ConfigManager::GetBoolVariable("grabMove"), !grab);
    EXPECT_EQ(m_menu->GetItem("GrabMove")->GetState(), !grab);

    m_menu->GetItem("Podium")->GetButton()->OnGrab();
    EXPECT_TRUE(m_podium);
    EXPECT_TRUE(m_menu->GetItem("Podium")->GetState());
    // Recolours the item straight away without an update. It sets just the item's state, so
    // m_podium is still true at this point.
    m_menu->SetItemState("Podium", false);  // the podium hid itself
    EXPECT_EQ(m_menu->GetItem("Podium")->GetColor(), FlipMenuItem::k_offColour);
    // An unknown name gives null, so callers that are unsure of a name must check before using the
    // item.
    EXPECT_EQ(m_menu->GetItem("NoSuchItem"), nullptr);
}

}  // namespace
