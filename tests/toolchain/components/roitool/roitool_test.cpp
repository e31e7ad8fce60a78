// The region tool over a region manager without a project: a box drawn, a corner grabbed and
// dragged, the other hand kept out, a lost release, the lock; mask ids stepped from the radial
// menu; and the menu's holds, its values that must change nothing and its per-hand flags.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguievents.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "support/testhand.h"
#include "support/testsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolregistration.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolfactory.h"

namespace {

using Hand = TestHand;

const char* const k_list = R"(<tools>
  <tool name="RoiTool" menu="ToolOptions.xml" radial="true"><component class="RoiToolLogic"/>
    <component class="RoiToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

class RoiToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetIntVariable("ROIBrushType", 0);
        auto services = std::make_shared<RoiToolServices>();
        m_services = services;
        services->roi = [this] { return m_hasProject ? &m_roi : nullptr; };
        services->handLogic = [this](bool right) { return right ? m_logic : m_otherLogic; };
        services->multiplayerActive = [this] { return m_shared; };
        services->shareStroke = [this](const MaskStroke& stroke) { m_strokes.push_back(stroke); };
        services->events = [this] { return &m_events; };
        m_registry.RegisterAll();
        RegisterRoiTool(m_registry, services);
        m_context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
            project = scene;
            return true;
        };
        m_factory.SetRegistry(&m_registry);
        m_factory.SetContext(&m_context);
        ASSERT_TRUE(m_factory.LoadToolListText(k_list));
        m_tool = m_factory.FindTool("RoiTool");
        ASSERT_TRUE(m_tool);
        m_tool->m_controller = m_hand;
        // The toolchain manager gives a tool marked "radial" its radial menu.
        m_tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        m_tool->GetDevices()->SetControllers({m_hand, m_left}, m_left, m_hand);
        m_logic = m_tool->GetComponent<RoiToolLogic>();
        m_menu = dynamic_cast<RoiToolMenuHandler*>(m_tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_menu);
        m_roi.SetAreMenusDirty({false, false});
    }
    bool Press(int button) {
        m_hand->SetButton(button, 2);
        return m_tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_hand, nullptr, button); });
    }
    void Release(int button) {
        m_hand->SetButton(button, 0);
        m_tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(m_hand, nullptr, button); });
    }
    // One frame: the manager lays out its box's handles, then the tool updates.
    void Frame(float dt = 1.0f / 60.0f) {
        m_roi.Update(nullptr);
        m_tool->Update(dt);
    }
    void DrawBox(const glm::vec3& a, const glm::vec3& b) {
        m_hand->TipAt(a);
        Frame();
        Press(KZ::VR::ButtonTrigger);
        Frame();
        m_hand->TipAt(b);
        Frame();
        Release(KZ::VR::ButtonTrigger);
        Frame();
    }
    MenuEvent Event(const std::string& name, const std::string& value, int pointer = 0) {
        MenuEvent event;
        event.action = name;
        event.argument = value;
        event.pointer = pointer;
        event.inProgress = false;
        return event;
    }
    ToolCommandEvent Command(const std::string& name, const std::string& value, int pointer = 0) {
        ToolCommandEvent event;
        event.action = name;
        event.argument = value;
        event.pointer = pointer;
        return event;
    }
    // Frames of the menu's update with the trigger of the arming controller held or not.
    void Hold(float seconds, bool held = true) {
        m_hand->SetButton(KZ::VR::ButtonTrigger, held ? 2 : 0);
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) m_menu->Update(0.05f);
    }

    KZ::EventManager m_events;
    ROIManager m_roi;
    std::shared_ptr<const RoiToolServices> m_services;
    bool m_hasProject = true;
    bool m_shared = false;
    std::vector<MaskStroke> m_strokes;
    RoiToolLogic* m_otherLogic = nullptr;
    ComponentRegistry m_registry;
    ToolContext m_context;
    ToolFactory m_factory;
    ToolchainPtr m_tool;
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>(true);
    std::shared_ptr<Hand> m_left = std::make_shared<Hand>(false);
    RoiToolLogic* m_logic = nullptr;
    RoiToolMenuHandler* m_menu = nullptr;
};

TEST_F(RoiToolTest, DrawsABoxThenGrabsAndDragsItsCorner) {
    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f, 0.1f, 0.3f));
    EXPECT_TRUE(m_roi.GetIsRoiDrawn());
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(0.0f));
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(0.2f, 0.1f, 0.3f));

    // A press with the box drawn and no handle near starts no new box; the release still
    // leaves the box drawn.
    m_hand->TipAt(glm::vec3(1.0f, 1.0f, 1.0f));
    Frame();
    Press(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_logic->IsDrawingRoi());
    Release(KZ::VR::ButtonTrigger);
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(0.2f, 0.1f, 0.3f));

    // 1 cm from the far corner: highlighted; dragged, the corner follows the tip.
    m_hand->TipAt(glm::vec3(0.21f, 0.1f, 0.3f));
    Frame();
    EXPECT_GE(m_roi.GetHighlightedCornerIndex(), 0);
    EXPECT_EQ(m_roi.GetHighlightedEdgeIndex(), -1);
    Press(KZ::VR::ButtonTrigger);
    EXPECT_TRUE(m_logic->IsDraggingCorner());
    m_hand->TipAt(glm::vec3(0.4f, 0.1f, 0.3f));
    Frame();
    EXPECT_NEAR(m_roi.GetMax().x, 0.4f, 1e-5f);
    // A grip release ends the drag.
    Release(KZ::VR::ButtonGrip);
    EXPECT_FALSE(m_logic->IsDraggingCorner());
    m_hand->TipAt(glm::vec3(0.5f, 0.1f, 0.3f));
    Frame();
    EXPECT_NEAR(m_roi.GetMax().x, 0.4f, 1e-5f);
}

TEST_F(RoiToolTest, TheEdgeNearerThanACornerIsTheOneOffered) {
    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f, 0.2f, 0.2f));
    // 2 cm beyond the corner's x, 1 cm from the midpoint of the edge along x at y = z = 0.2.
    m_hand->TipAt(glm::vec3(0.1f, 0.21f, 0.2f));
    Frame();
    EXPECT_EQ(m_roi.GetHighlightedCornerIndex(), -1);
    EXPECT_GE(m_roi.GetHighlightedEdgeIndex(), 0);
}

TEST_F(RoiToolTest, WhileTheOtherHandDrawsThisHandStartsNothing) {
    RoiToolLogic other(nullptr);
    other.SetServices(m_services);
    other.Init(pugi::xml_node());
    m_otherLogic = &other;
    ASSERT_TRUE(other.OnButtonPress(m_left, nullptr, KZ::VR::ButtonTrigger));
    ASSERT_TRUE(other.IsDrawingRoi());
    m_hand->TipAt(glm::vec3(0.3f));
    Press(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_logic->IsDrawingRoi());
    Release(KZ::VR::ButtonTrigger);
    m_otherLogic = nullptr;
}

TEST_F(RoiToolTest, ALostReleaseEndsTheBoxOnTheNextFrame) {
    m_hand->TipAt(glm::vec3(0.0f));
    Frame();
    Press(KZ::VR::ButtonTrigger);
    m_hand->TipAt(glm::vec3(0.1f));
    Frame();
    ASSERT_TRUE(m_logic->IsDrawingRoi());
    m_hand->SetButton(KZ::VR::ButtonTrigger, 0);  // the release never reaches the tool
    Frame();
    EXPECT_FALSE(m_logic->IsDrawingRoi());
    EXPECT_TRUE(m_roi.GetIsRoiDrawn());
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(0.1f));
}

// A tip that is not finite (a lost tracking pose) is near no handle: nothing is offered and the
// box stays as drawn.
TEST_F(RoiToolTest, ATipThatIsNotFiniteOffersNoHandle) {
    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f));
    const glm::vec3 low = m_roi.GetMin(), high = m_roi.GetMax();
    m_hand->TipAt(glm::vec3(std::nanf(""), 0.0f, 0.0f));
    Frame();
    EXPECT_FALSE(m_logic->IsBusyWithBox());
    EXPECT_EQ(m_roi.GetMin(), low);
    EXPECT_EQ(m_roi.GetMax(), high);
}

TEST_F(RoiToolTest, RadialLocksTheBoxAndStepsMaskIds) {
    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f));
    RadialMenuComponent* radial = m_tool->GetRadialMenu();
    ASSERT_TRUE(radial);
    Press(KZ::VR::ButtonPad);
    EXPECT_EQ(radial->GetLabel(RadialMenuComponent::k_right), "Save ROI");
    EXPECT_EQ(radial->GetLabel(RadialMenuComponent::k_left), "Discard ROI");
    m_logic->RunRadialAction(RoiRadialAction::Lock);
    EXPECT_TRUE(m_roi.GetLocked());
    Release(KZ::VR::ButtonPad);
    Press(KZ::VR::ButtonPad);
    EXPECT_EQ(radial->GetLabel(RadialMenuComponent::k_right), "Next Mask");
    // Ids step within 1 to 255, never to 0 or 65535.
    m_roi.SetMaskID(1);
    m_logic->RunRadialAction(RoiRadialAction::PreviousMask);
    EXPECT_EQ(m_roi.GetMaskID(), 255);
    EXPECT_EQ(m_roi.GetAreMenusDirty(), std::make_pair(true, true));
    m_logic->RunRadialAction(RoiRadialAction::NextMask);
    EXPECT_EQ(m_roi.GetMaskID(), 1);
    // Locked, the press of the trigger edits masks instead of the box.
    m_hand->TipAt(glm::vec3(0.21f, 0.2f, 0.2f));
    Frame();
    EXPECT_FALSE(m_logic->IsBusyWithBox());
}

// The brush dial turns only on a locked region in paint mode with the pad touched, not pressed;
// a quarter turn back from the smallest brush lands on detent 11, size 5.
TEST_F(RoiToolTest, TheSceneDialSetsTheBrushWhileLockedAndPainting) {
    auto* scene = dynamic_cast<RoiToolScene*>(m_tool->GetScene());
    ASSERT_NE(scene, nullptr) << "the tool list's scene is the region tool's own";
    const float start = m_logic->GetBrushRadius();
    // A quarter turn clockwise on the pad in ten frames.
    const auto turn = [&] {
        m_hand->SetPad({1.0f, 0.0f});
        m_hand->SetButton(KZ::VR::ButtonPad, 1);
        const bool took = scene->OnButtonTouch(m_hand, nullptr, KZ::VR::ButtonPad);
        for (int i = 1; i <= 10; ++i) {
            const float a = -0.5f * 3.1415927f * float(i) / 10.0f;
            m_hand->SetPad({std::cos(a), std::sin(a)});
            Frame();
        }
        scene->OnButtonUntouch(m_hand, nullptr, KZ::VR::ButtonPad);
        m_hand->SetButton(KZ::VR::ButtonPad, 0);
        return took;
    };
    EXPECT_FALSE(turn()) << "unlocked, the pad is not the dial's";
    EXPECT_EQ(scene->GetBrushDial().step[0], 15);
    EXPECT_FLOAT_EQ(m_logic->GetBrushRadius(), start);

    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f));
    m_logic->RunRadialAction(RoiRadialAction::Lock);
    m_roi.SetMaskEditMode(k_maskSelect);
    EXPECT_TRUE(turn());
    EXPECT_EQ(scene->GetBrushDial().step[0], 15) << "only painting turns the dial";
    EXPECT_FLOAT_EQ(m_logic->GetBrushRadius(), start);

    m_roi.SetMaskEditMode(k_maskPaint);
    EXPECT_TRUE(turn());
    EXPECT_EQ(scene->GetBrushDial().step[0], 11);
    EXPECT_NEAR(m_logic->GetBrushRadius(), 0.02f, 1e-6f);

    // Pressed down, the pad moves nothing; touched again, the dial goes on from its detent.
    m_hand->SetButton(KZ::VR::ButtonPad, 2);
    scene->OnButtonTouch(m_hand, nullptr, KZ::VR::ButtonPad);
    m_hand->SetPad({0.0f, -1.0f});
    Frame();
    m_hand->SetPad({-1.0f, 0.0f});
    Frame();
    EXPECT_EQ(scene->GetBrushDial().step[0], 11);
    EXPECT_NEAR(m_logic->GetBrushRadius(), 0.02f, 1e-6f);
}

// The controller display shows the mask only on a locked region of a project, and only once a
// refresh asked for it; the unit is "units" where the project has none.
TEST_F(RoiToolTest, TheSceneDisplayShowsTheLockedMask) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(RoiToolScene::DisplayLines(3, 12.34f, "um"), (Lines{"Mask #3", "12.3", "um3"}));
    EXPECT_EQ(RoiToolScene::DisplayLines(3, 1.0f, "??"), (Lines{"Mask #3", "1.0", "units3"}));
    EXPECT_EQ(RoiToolScene::DisplayLines(7, 0.0f, ""), (Lines{"Mask #7", "0.0", "units3"}));

    auto* scene = dynamic_cast<RoiToolScene*>(m_tool->GetScene());
    ASSERT_NE(scene, nullptr);
    scene->RefreshMaskDisplay(true, true);
    Frame();
    EXPECT_TRUE(scene->GetDisplayLines().empty()) << "unlocked";
    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f));
    m_logic->RunRadialAction(RoiRadialAction::Lock);
    m_roi.SetMaskID(4);
    Frame();
    EXPECT_TRUE(scene->GetDisplayLines().empty()) << "locked, but no refresh asked for the mask";
    scene->RefreshMaskDisplay(true, false);
    Frame();
    EXPECT_EQ(scene->GetDisplayLines(), (Lines{"Mask #4", "0.0", "units3"}));
    m_hasProject = false;
    Frame();
    EXPECT_TRUE(scene->GetDisplayLines().empty()) << "without a project";
}

TEST_F(RoiToolTest, PaintStrokesAreSharedOnlyInARoomAndAHighIdPaintsNothing) {
    DrawBox(glm::vec3(0.0f), glm::vec3(0.2f));
    m_logic->RunRadialAction(RoiRadialAction::Lock);
    m_roi.SetMaskID(3);
    m_hand->TipAt(glm::vec3(0.1f));
    Press(KZ::VR::ButtonTrigger);
    Frame();
    Frame();
    EXPECT_EQ(m_logic->GetStrokeCount(), 2);
    EXPECT_TRUE(m_strokes.empty());
    m_shared = true;
    Frame();
    ASSERT_EQ(m_strokes.size(), 1u);
    EXPECT_EQ(m_strokes[0].flags, 3u);
    EXPECT_NEAR(m_strokes[0].radius, 0.02f, 1e-6f);
    // The grip erases: flag 512 and a white brush.
    Press(KZ::VR::ButtonGrip);
    Frame();
    EXPECT_EQ(m_strokes.back().flags, 3u + 512u);
    Release(KZ::VR::ButtonGrip);
    // An id the stroke cannot hold paints and sends nothing.
    m_roi.SetMaskID(300);
    const size_t sent = m_strokes.size();
    Frame();
    EXPECT_EQ(m_strokes.size(), sent);
    Release(KZ::VR::ButtonTrigger);
}

TEST_F(RoiToolTest, MenuHoldsFollowTheArmingController) {
    // Three stored regions: 0 (listed as "OV#0"), 1 and 2.
    m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(1.0f), true);
    for (int i = 0; i < 3; ++i) m_roi.SaveRoiMeta(false);
    auto listed = [&](int id) {
        for (const ROIManager::RoiMeta& meta : m_roi.GetRoiList())
            if (meta.id == id) return true;
        return false;
    };
    ASSERT_TRUE(listed(0) && listed(1) && listed(2));
    // A region the list does not hold arms nothing.
    m_menu->EventReceiver_OnEvent(Command("delete_item", "7", 0));
    EXPECT_FALSE(m_menu->IsRoiDeletionPending());
    // Delete region 1 from the right controller, then region 2 from the left one: 1 is
    // cancelled, 2 follows the left trigger and is kept when it lets go after 1 s.
    m_menu->EventReceiver_OnEvent(Command("delete_item", "1", 0));
    Hold(1.0f);
    m_menu->EventReceiver_OnEvent(Command("delete_item", "2", 1));
    EXPECT_EQ(m_menu->GetPendingRoiDeletion(), 2);
    EXPECT_EQ(m_menu->GetRoiDeletionHoldTime(), 0.0f);
    m_left->SetButton(KZ::VR::ButtonTrigger, 2);
    Hold(1.0f, false);  // the right trigger is free: the left one counts
    EXPECT_EQ(m_menu->GetPendingRoiDeletion(), 2);
    m_left->SetButton(KZ::VR::ButtonTrigger, 0);
    m_menu->Update(0.05f);
    EXPECT_FALSE(m_menu->IsRoiDeletionPending());
    EXPECT_TRUE(listed(1) && listed(2));
    // Region 0 is deleted like any other after 2.5 s (0 is no "nothing pending").
    m_menu->EventReceiver_OnEvent(Command("delete_item", "0", 0));
    ASSERT_TRUE(m_menu->IsRoiDeletionPending());
    Hold(2.4f);
    EXPECT_TRUE(listed(0));
    Hold(0.2f);
    EXPECT_FALSE(listed(0));
    EXPECT_TRUE(listed(1) && listed(2));
    EXPECT_FALSE(m_menu->IsRoiDeletionPending());
    // On the General tab the trigger's release through the tool ends a held deletion and its
    // time; another button's release does not.
    m_menu->EventReceiver_OnEvent(Command("delete_item", "1", 0));
    Hold(0.5f);
    EXPECT_GT(m_menu->GetRoiDeletionHoldTime(), 0.0f);
    Release(KZ::VR::ButtonMenu);
    EXPECT_TRUE(m_menu->IsRoiDeletionPending());
    Release(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_menu->IsRoiDeletionPending());
    EXPECT_EQ(m_menu->GetRoiDeletionHoldTime(), 0.0f);
    EXPECT_TRUE(listed(1));

    // The mesh hold only on the Meshes tab; a release event from the other controller does
    // not cancel it, one from the arming controller does.
    m_menu->EventReceiver_OnEvent(Command("create_mesh", "", 0));
    EXPECT_FALSE(m_menu->GetMeshCountdown());
    m_menu->EventReceiver_OnEvent(Event("meshesTab", ""));
    m_menu->EventReceiver_OnEvent(Command("create_mesh", "", 0));
    ASSERT_TRUE(m_menu->GetMeshCountdown());
    m_menu->EventReceiver_OnEvent(Event("create_mesh", "", 1));
    EXPECT_TRUE(m_menu->GetMeshCountdown());
    m_menu->EventReceiver_OnEvent(Event("create_mesh", "", 0));
    EXPECT_FALSE(m_menu->GetMeshCountdown());
    // There the trigger's release ends it too.
    m_menu->EventReceiver_OnEvent(Command("create_mesh", "", 0));
    Hold(0.5f);
    Release(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_menu->GetMeshCountdown());
    EXPECT_EQ(m_menu->GetMeshHoldTime(), 0.0f);

    // A mesh hold that fires without an open project's meshes says so and ends.
    m_menu->EventReceiver_OnEvent(Command("create_mesh", "", 0));
    Hold(1.2f);
    EXPECT_FALSE(m_menu->GetMeshCountdown());
    EXPECT_EQ(m_menu->GetLastLaunchNote(), "No meshes: no project is open");

    // In "Dilate" a trim hold never fires.
    m_roi.SetMaskEditMode(k_maskDilate);
    m_menu->EventReceiver_OnEvent(Command("trim_current_mask", "", 0));
    Hold(2.0f);
    EXPECT_TRUE(m_menu->GetTrimCountdown());
    Hold(0.1f, false);
    EXPECT_FALSE(m_menu->GetTrimCountdown());

    // Supervoxels arm only on the Segmentation tab with a locked region, never twice.
    m_menu->EventReceiver_OnEvent(Event("segmentationTab", ""));
    m_menu->EventReceiver_OnEvent(Command("create_supervoxels", "", 0));
    EXPECT_FALSE(m_menu->GetSupervoxelCountdown());
    m_roi.SetLocked(true);
    m_services->jobs->supervoxelsRunning = true;
    m_menu->EventReceiver_OnEvent(Command("create_supervoxels", "", 0));
    EXPECT_FALSE(m_menu->GetSupervoxelCountdown());
    m_services->jobs->supervoxelsRunning = false;
    m_menu->EventReceiver_OnEvent(Command("create_supervoxels", "", 0));
    EXPECT_TRUE(m_menu->GetSupervoxelCountdown());
}

TEST_F(RoiToolTest, MenuValuesThatAreNoNumbersOrOutOfRangeChangeNothing) {
    m_roi.SelectRoiByID(0);
    m_roi.SetIsRoiDrawn(true);
    m_roi.SetMaskID(4);
    m_roi.SetMaskEditMode(k_maskMerge);
    ConfigManager::SetIntVariable("dilateDirLock", 1);
    ConfigManager::SetIntVariable("ROIBrushType", 1);
    const struct {
        const char* name;
        const char* value;
    } refused[] = {
        {"mask", "x"},        {"mask", "0"},       {"mask", "256"},     {"mask", "70000"},
        {"select_dilate_direction", "4"}, {"select_dilate_direction", "-1"}, {"select_dilate_direction", "two"},
        {"select_dilate_channel", "9"},   {"select_dilate_channel", ""},      {"select_mask_mode", "5"},
        {"select_mask_mode", "paint"},    {"Brush", "Cone"},                  {"roi", "abc"},
        {"roi", "4"},
        {"MC_Chn", "7"},
    };
    for (const auto& r : refused) {
        m_menu->EventReceiver_OnEvent(Event(r.name, r.value));
        EXPECT_EQ(m_roi.GetMaskID(), 4) << r.name << " " << r.value;
        EXPECT_EQ(m_roi.GetMaskEditMode(), k_maskMerge) << r.name << " " << r.value;
        EXPECT_EQ(ConfigManager::GetIntVariable("dilateDirLock"), 1) << r.name << " " << r.value;
        EXPECT_EQ(ConfigManager::GetIntVariable("ROIBrushType"), 1) << r.name << " " << r.value;
        EXPECT_EQ(m_roi.GetMaskDilateChannel(), 0) << r.name << " " << r.value;
        EXPECT_TRUE(m_roi.GetIsRoiDrawn()) << r.name << " " << r.value;  // no region deselected
    }
    // "Cone" still asks both menus to rebuild; good values go through.
    EXPECT_EQ(m_roi.GetAreMenusDirty(), std::make_pair(true, true));
    m_menu->EventReceiver_OnEvent(Event("mask", "7"));
    EXPECT_EQ(m_roi.GetMaskID(), 7);
    m_menu->EventReceiver_OnEvent(Event("Brush", "Sphere"));
    EXPECT_EQ(ConfigManager::GetIntVariable("ROIBrushType"), 0);
    m_menu->EventReceiver_OnEvent(Event("select_dilate_direction", "3"));
    EXPECT_EQ(ConfigManager::GetIntVariable("dilateDirLock"), 3);
    // Without a selected region the mode falls back to "Paint".
    m_menu->EventReceiver_OnEvent(Event("select_mask_mode", "2"));
    EXPECT_EQ(m_roi.GetMaskEditMode(), k_maskPaint);
    // Sliders store clamped values only on the Meshes tab.
    ConfigManager::SetFloatVariable("mcSmoothness", 1.0f);
    MenuEvent slider = Event("mc_sliders", "mc_smoothness");
    slider.value = 7.0f;
    m_menu->EventReceiver_OnEvent(slider);
    EXPECT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 1.0f);
    m_menu->EventReceiver_OnEvent(Event("meshesTab", ""));
    m_menu->EventReceiver_OnEvent(slider);
    EXPECT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 5.0f);
    slider.value = -1.0f;
    m_menu->EventReceiver_OnEvent(slider);
    EXPECT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 0.0f);
}

// The elements of a shipped layout's tree that send `action`.
void CollectSenders(const pugi::xml_node& node, const char* action, std::vector<pugi::xml_node>& found) {
    for (const pugi::xml_node& child : node.children()) {
        if (std::string(child.name()) == "element" && std::string(child.attribute("action").value()) == action)
            found.push_back(child);
        CollectSenders(child, action, found);
    }
}

// The brush names and the mesh sliders' arguments are read as data: each button and slider of
// the shipped panel sets its own setting, the sliders clamped to the layout's range, and a name
// spelt otherwise changes nothing.
TEST_F(RoiToolTest, TheShippedPanelsBrushesAndMeshSlidersEachSetTheirSetting) {
    const std::string text = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/RoiToolMenu.xml");
    pugi::xml_document layout;
    ASSERT_TRUE(layout.load_buffer(text.data(), text.size()));

    const struct {
        const char* argument;
        int brush;
    } brushes[] = {{"Sphere", 0}, {"Cube", 1}, {"cube", -1}, {"Sphere ", -1}, {"", -1}};
    for (const auto& b : brushes) {
        ConfigManager::SetIntVariable("ROIBrushType", -1);
        m_menu->EventReceiver_OnEvent(Event("Brush", b.argument));
        EXPECT_EQ(ConfigManager::GetIntVariable("ROIBrushType"), b.brush) << "'" << b.argument << "'";
    }
    std::vector<pugi::xml_node> buttons;
    CollectSenders(layout.document_element(), "Brush", buttons);
    EXPECT_EQ(buttons.size(), 2u);
    std::vector<int> chosen;
    for (const pugi::xml_node& button : buttons) {
        ConfigManager::SetIntVariable("ROIBrushType", -1);
        m_menu->EventReceiver_OnEvent(Event("Brush", button.attribute("argument").value()));
        chosen.push_back(ConfigManager::GetIntVariable("ROIBrushType"));
        EXPECT_NE(chosen.back(), -1) << button.attribute("argument").value();
    }
    if (chosen.size() == 2) {
        EXPECT_NE(chosen[0], chosen[1]);
    }

    m_menu->EventReceiver_OnEvent(Event("meshesTab", ""));
    const char* const settings[] = {"mcSmoothness", "mcDepth"};
    auto sendSlider = [&](const std::string& argument, float value) {
        for (const char* setting : settings) ConfigManager::SetFloatVariable(setting, -1.0f);
        MenuEvent slider = Event("mc_sliders", argument);
        slider.value = value;
        m_menu->EventReceiver_OnEvent(slider);
    };
    std::vector<pugi::xml_node> sliders;
    CollectSenders(layout.document_element(), "mc_sliders", sliders);
    EXPECT_EQ(sliders.size(), 2u);
    std::vector<std::string> changed;
    for (const pugi::xml_node& slider : sliders) {
        const std::string argument = slider.attribute("argument").value();
        const float max = slider.attribute("max").as_float(NAN);
        sendSlider(argument, max + 10.0f);
        for (const char* setting : settings) {
            if (ConfigManager::GetFloatVariable(setting) == -1.0f) continue;
            changed.push_back(setting);
            EXPECT_EQ(ConfigManager::GetFloatVariable(setting), max) << argument;
        }
        sendSlider(argument, max * 0.5f);
        for (const char* setting : settings) {
            if (ConfigManager::GetFloatVariable(setting) == -1.0f) continue;
            EXPECT_EQ(ConfigManager::GetFloatVariable(setting), max * 0.5f) << argument;
        }
    }
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"mcDepth", "mcSmoothness"}));
    for (const char* other : {"mc_Depth", "depth", "mc_smoothness_slider", ""}) {
        sendSlider(other, 1.0f);
        for (const char* setting : settings) EXPECT_EQ(ConfigManager::GetFloatVariable(setting), -1.0f) << other;
    }
    for (const char* setting : settings) ConfigManager::SetFloatVariable(setting, 0.0f);
    ConfigManager::SetIntVariable("ROIBrushType", 0);
}

TEST_F(RoiToolTest, TheMenuFlagsTheOtherHandAndConsumesItsOwn) {
    m_menu->EventReceiver_OnEvent(Event("mask", "5"));
    EXPECT_EQ(m_roi.GetAreMenusDirty(), std::make_pair(false, true));
    m_roi.SetAreMenusDirty({true, true});
    m_menu->Update(0.01f);
    EXPECT_EQ(m_roi.GetAreMenusDirty(), std::make_pair(false, true));
}

}  // namespace

namespace {

float Constraint(KZ::GUIElement* element, KZ::GUIAnchor anchor) {
    for (const KZ::GUILayoutConstraint& c : element->GetLayoutConstraints())
        if (c.anchor == anchor) return c.value;
    return -1.0f;
}

std::string Text(KZ::GUIElement* root, const std::string& name) {
    auto* label = dynamic_cast<KZ::GUILabel*>(root->FindElement(name));
    return label ? label->m_text : std::string("(none)");
}

glm::vec4 Colour(const char* variable) {
    KZ::RenderProxy proxy;
    proxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
    return proxy.GetColor();
}

// The panel from the tool's own layout: the stored regions as rows a click selects and a held
// delete fills and removes, the tabs, the mesh launch's bar, and the empty panel without a project.
TEST_F(RoiToolTest, ThePanelListsTheRegionsAndFillsTheHeldBars) {
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    // Regions 0 ("OV#0"), 1 and 2; 1 selected.
    m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(1.0f), true);
    for (int i = 0; i < 3; ++i) m_roi.SaveRoiMeta(false);
    m_roi.SelectRoiByID(1);
    const std::unique_ptr<KZ::GUIElement> root = m_menu->LoadMenu();
    ASSERT_TRUE(root);
    EXPECT_EQ(m_menu->GetCurrentTab(), 0);
    EXPECT_TRUE(root->FindElement("generalTabContent")->IsVisible());
    EXPECT_FALSE(root->FindElement("meshesTabContent")->IsVisible());
    auto* list = root->Find<KZ::GUIScrollWindow>("roi_list_container");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetChildCount(), 3u);
    const std::map<int, std::string> names = {{0, "<b>OV#0</b>"}, {1, "<b>#1</b>"}, {2, "<b>#2</b>"}};
    for (size_t k = 0; k < 3; ++k) {
        // In the manager's list order.
        EXPECT_EQ(Text(list->GetChild(k), "item_name"), names.at(m_roi.GetRoiList()[k].id));
        EXPECT_EQ(Constraint(list->GetChild(k), KZ::GUIAnchor::Top), 90.0f * float(k));
    }
    EXPECT_EQ(list->GetInternalLength(), 270.0f);
    EXPECT_FLOAT_EQ(list->GetScrollEasing(), 0.2f);
    auto* row2 = root->Find<KZ::GUIInputElement>("item_root_2");
    ASSERT_TRUE(row2);
    EXPECT_EQ(row2->GetAction(), "roi");
    EXPECT_EQ(row2->GetArgument(), "2");
    EXPECT_EQ(root->FindElement("item_root_1")->GetRenderProxy().GetColor(), Colour("Accent"));
    EXPECT_NE(row2->GetRenderProxy().GetColor(), Colour("Accent"));
    // A selected positive region counts its masks and offers the trim.
    EXPECT_TRUE(root->FindElement("mask_count_text")->IsVisible());
    EXPECT_TRUE(root->FindElement("trim_mask_button")->IsVisible());

    // A click on row 2 selects it; the next update shows it with new rows, which take the
    // pointer as the old ones did (the lists themselves stay registered).
    root->RegisterEvents(m_events, 0x08);
    auto& pointer = m_events.GetChannel<KZ::BasicEvents::GUIPointerMoveEvent>();
    const size_t receivers = pointer.GetReceiverCount();
    m_menu->EventReceiver_OnEvent(Event("roi", row2->GetArgument()));
    m_menu->Update(0.01f);
    EXPECT_EQ(pointer.GetReceiverCount(), receivers);
    EXPECT_EQ(m_roi.GetSelectedRoiID(), 2);
    EXPECT_EQ(root->FindElement("item_root_2")->GetRenderProxy().GetColor(), Colour("Accent"));

    // A held delete of region 1 fills its row's bar; letting go empties it and keeps the row.
    m_menu->EventReceiver_OnEvent(Command("delete_item", "1", 0));
    Hold(1.0f);
    KZ::GUIElement* bar = root->FindElement("item_root_1")->FindElement("delete_progress");
    EXPECT_NEAR(Constraint(bar, KZ::GUIAnchor::Width), 40.0f, 2.5f);
    Hold(0.05f, false);
    EXPECT_EQ(Constraint(bar, KZ::GUIAnchor::Width), 0.0f);
    EXPECT_EQ(list->GetChildCount(), 3u);
    // Held to the end, the row goes and the selected region 2 stays selected.
    m_menu->EventReceiver_OnEvent(Command("delete_item", "1", 0));
    Hold(2.6f);
    ASSERT_EQ(list->GetChildCount(), 2u);
    EXPECT_FALSE(root->FindElement("item_root_1"));
    EXPECT_EQ(m_roi.GetSelectedRoiID(), 2);

    // The Meshes tab: the launch is offered on a locked region only, and its bar fills while held.
    m_menu->EventReceiver_OnEvent(Event("meshesTab", ""));
    m_menu->Update(0.01f);
    EXPECT_EQ(Text(root.get(), "MeshesLabel"), "<b><c#e89c38ff>Meshes</c></b>");
    EXPECT_TRUE(root->FindElement("meshesTabContent")->IsVisible());
    EXPECT_FALSE(root->FindElement("generalTabContent")->IsVisible());
    m_roi.SetLocked(false);
    m_menu->Update(0.01f);
    EXPECT_EQ(root->FindElement("launch_countdown_button")->GetRenderProxy().GetColor(), Colour("InactiveGray"));
    m_roi.SetLocked(true);
    m_menu->Update(0.01f);
    EXPECT_EQ(root->FindElement("launch_countdown_button")->GetRenderProxy().GetColor(), Colour("RedButton"));
    m_menu->EventReceiver_OnEvent(Command("create_mesh", "", 0));
    Hold(0.5f);
    KZ::GUIElement* launch = root->FindElement("launch_countdown_progress");
    EXPECT_NEAR(Constraint(launch, KZ::GUIAnchor::Width), 50.0f, 5.0f);
    m_menu->EventReceiver_OnEvent(Event("create_mesh", "", 0));
    EXPECT_EQ(Constraint(launch, KZ::GUIAnchor::Width), 0.0f);

    // Without a project the lists empty once and the reset is off.
    m_menu->EventReceiver_OnEvent(Event("generalTab", ""));
    m_menu->Update(0.01f);
    EXPECT_EQ(list->GetChildCount(), 2u);
    m_hasProject = false;
    m_menu->Update(0.01f);
    EXPECT_EQ(list->GetChildCount(), 0u);
    EXPECT_EQ(root->FindElement("roi_reset_button")->GetRenderProxy().GetColor(), Colour("InactiveGray"));
    m_menu->SetDisabled(true);
}

// A layout that names an action the menu does not handle (here "meshTab" for "meshesTab") says
// so in the log when the panel loads, naming the layout; the panel still loads.
TEST_F(RoiToolTest, AMisspeltActionOfThePanelIsLoggedWhenItLoads) {
    KZ::GUIGraphics::SetEnabled(false);
    const std::string shipped = std::string(QV_SOURCE_DIR) + "/resources/Menus/";
    QvTest::ScratchDir folder;
    for (const char* file : {"_ColorVariables.xml", "RoiItemTemplate.xml", "MaskItemTemplate.xml"})
        QvTest::WriteFileBytes(folder / file, QvTest::ReadFileBytes(shipped + file));
    QvTest::WriteFileBytes(folder / "RoiToolMenu.xml", R"(<layout><body>
  <element name="generalTab" class="Button" action="generalTab"><position left.pt="0" top.pt="0" width.pt="90" height.pt="40"/></element>
  <element name="meshesTab" class="Button" action="meshTab"><position left.pt="90" top.pt="0" width.pt="90" height.pt="40"/></element>
</body></layout>)");
    KZ::GUILoader::GetInstance().SetColorVariablesPath(folder.Path().string() + "/");
    QvTest::LogRecorder log;
    const std::unique_ptr<KZ::GUIElement> root = m_menu->LoadMenu();
    KZ::GUILoader::GetInstance().SetColorVariablesPath(shipped);
    EXPECT_TRUE(root);
    EXPECT_TRUE(log.Contains("Layout RoiToolMenu.xml names the action 'meshTab', which its menu does not handle")) << log.Text();
    EXPECT_FALSE(log.Contains("'generalTab'")) << log.Text();
    m_menu->SetDisabled(true);
}

}  // namespace
