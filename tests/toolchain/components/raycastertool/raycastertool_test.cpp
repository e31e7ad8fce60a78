// The ray caster tool without graphics: the box scale snapped to whole voxel steps, the site
// box placed at the controller free and in each lock mode, the trigger's cast (alone, in a
// room, while recording), save and reset from the radial menu, the ray length's limits, and
// the menu's texts and events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>

#include "toolchain/components/toolhand.h"
#include "configsettings/configmanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "raycaster/raycaster.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/raycastertool/raycastersite.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"
#include "toolchain/components/raycastertool/raycastertoolregistration.h"
#include "toolchain/radialmenucomponent.h"

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

TEST(RayCasterSite, TheBoxScaleSnapsToWholeVoxelStepsAndSizesWithoutAStepGiveNone) {
    double step = 0.0;
    // 64 voxels of 0.5 across a 32-unit stack: a step of 1/64.
    ASSERT_TRUE(RayCasterSite::VoxelStep({32.0f, 8.0f, 8.0f}, {0.5f, 1.0f, 1.0f}, step));
    EXPECT_DOUBLE_EQ(step, 1.0 / 64.0);
    const struct {
        double steps;
        double expected;
    } cases[] = {{0.4, 1}, {1.0, 1}, {1.4, 1}, {1.6, 2}, {2.5, 3}, {7.2, 7}, {-3.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_NEAR(RayCasterSite::Snap(float(c.steps * step), step), c.expected * step, 1e-7);
    }
    const struct {
        glm::vec3 stack, voxel;
    } none[] = {{{0, 8, 8}, {1, 1, 1}},     {{32, 8, 8}, {0, 1, 1}},        {{k_nan, 8, 8}, {1, 1, 1}},
                {{32, 8, 8}, {k_nan, 1, 1}}, {{1e-30f, 8, 8}, {1e13f, 1, 1}}, {{-32, 8, 8}, {1, 1, 1}},
                {{5e19f, 8, 8}, {5e-40f, 1, 1}}};
    for (const auto& c : none) {
        step = 0.25;
        EXPECT_FALSE(RayCasterSite::VoxelStep(c.stack, c.voxel, step));
        EXPECT_EQ(step, 0.25);
    }
}

// A pose whose pointing direction (its -y, as the ray caster reads it) is `d`.
glm::mat4 PointingAlong(const glm::vec3& d) {
    const glm::vec3 y = -glm::normalize(d);
    const glm::vec3 helper = std::fabs(y.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 x = glm::normalize(glm::cross(y, helper));
    const glm::vec3 z = glm::cross(x, y);
    return glm::mat4(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4(0, 0, 0, 0));
}

TEST(RayCasterSite, EachLockModeSendsTheRaysAlongItsAxisWithThePointingAndHangsTheBoxAtTheController) {
    // A project turned about a slanted axis, moved and scaled: the box's sides in project units
    // depend only on the shape and the volume's largest extent (20).
    UserCoordinateFrameTransformation t;
    t.SetBoundingBox({glm::vec3(-10.0f, -5.0f, -4.0f), glm::vec3(10.0f, 5.0f, 4.0f)});
    t.SetRotation(glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3))));
    t.SetScale(0.05f);
    t.SetPosition({0.3f, 1.1f, -0.8f});
    const glm::mat4 W = t.GetWorldMatrix();
    const glm::vec3 axis[3] = {glm::normalize(glm::vec3(W[0])), glm::normalize(glm::vec3(W[1])),
                               glm::normalize(glm::vec3(W[2]))};
    const RayCasterSite::Shape shape{0.03f, 0.1f, 0.02f};
    const glm::vec3 position(0.2f, 1.0f, -0.5f);
    const glm::vec3 slant = glm::normalize(glm::vec3(0.2f, -0.1f, 0.15f));
    struct Case {
        int mode;
        glm::vec3 pointing;  // world
        glm::vec3 rays;      // project, expected
        bool flipped;
    };
    const glm::vec3 free = glm::normalize(glm::vec3(glm::mat3(t.GetInverseScaledWorldMatrix()) * (axis[0] + slant)));
    const Case cases[] = {
        {0, axis[0] + slant, free, false},
        // Axial and coronal look down -z and -y; sagittal along +x. Pointing the other way
        // reverses the box, so the rays still follow the hand.
        {1, -axis[2] + slant, {0, 0, -1}, false},
        {1, axis[2] + slant, {0, 0, 1}, true},
        {2, axis[0] + slant, {1, 0, 0}, false},
        {2, -axis[0] + slant, {-1, 0, 0}, true},
        {3, -axis[1] + slant, {0, -1, 0}, false},
        {3, axis[1] + slant, {0, 1, 0}, true},
        // No reference axis: locked to the data, never reversed.
        {7, axis[1] + slant, {0, -1, 0}, false},
        {7, -axis[1] + slant, {0, -1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.flipped ? " flipped" : ""));
        const RayCasterSite::Placement placed = RayCasterSite::Place(shape, c.mode, t, PointingAlong(c.pointing), position);
        EXPECT_EQ(placed.flipped, c.flipped);
        // Rays run from the box's y = +1 face to its y = -1 face.
        const glm::vec3 rays = -glm::normalize(glm::vec3(placed.box[1]));
        EXPECT_NEAR(glm::distance(rays, c.rays), 0.0f, 1e-4f);
        // The middle of the entry face's top edge is the controller.
        const glm::vec3 at(placed.box * glm::vec4(0, 1, 1, 1));
        EXPECT_NEAR(glm::distance(at, t.WorldToLocal(position)), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::length(glm::vec3(placed.box[0])), shape.boxScale * 20.0f, 1e-4f);
        EXPECT_NEAR(glm::length(glm::vec3(placed.box[1])), shape.maxDistance * 20.0f, 1e-4f);
        EXPECT_NEAR(glm::length(glm::vec3(placed.box[2])), shape.depth * 20.0f, 1e-4f);
    }
}

using Hand = QvTest::ToolHand;

class RayCasterToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        m_transformation.SetBoundingBox({glm::vec3(-32.0f, -32.0f, -8.0f), glm::vec3(32.0f, 32.0f, 8.0f)});
        m_transformation.SetScale(0.01f);
        m_services.rayCaster = [this] { return m_hasProject ? &m_caster : nullptr; };
        m_services.transformation = [this]() -> ITransformation* { return m_hasProject ? &m_transformation : nullptr; };
        m_services.openVolume = [this](glm::vec3& stack, glm::vec3& voxel) {
            stack = m_stack;
            voxel = m_voxel;
            return m_hasProject;
        };
        m_services.currentVolume = [this](glm::vec3& stack, std::string& unit) {
            stack = m_stack;
            unit = m_unit;
            return m_hasProject;
        };
        m_services.requestCast = [this] { ++m_casts; };
        m_services.clientState = [this] { return m_clientState; };
        m_services.shareSite = [this](const glm::mat4& box) { m_sharedBoxes.push_back(box); };
        m_services.shareSaved = [this](bool saved) { m_sharedSaved.push_back(saved); };
        RegisterRayCasterTool(m_registry, m_services);
        m_tool.SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        ASSERT_NE(m_registry.Create(m_tool, "RayCasterToolLogic"), nullptr);
        ASSERT_NE(m_registry.Create(m_tool, "RayCasterToolMenuHandler"), nullptr);
        m_tool.m_controller = m_hand;
        m_hand->SetPosition({0.05f, 0.1f, 0.0f});
        Logic().Init(pugi::xml_node());
    }
    RayCasterToolLogic& Logic() { return *m_tool.GetComponent<RayCasterToolLogic>(); }
    RayCasterToolMenuHandler& Menu() { return *m_tool.GetComponent<RayCasterToolMenuHandler>(); }
    RadialMenuComponent& Radial() { return *m_tool.GetRadialMenu(); }
    bool Trigger() { return Logic().OnButtonUnpress(m_hand, nullptr, KZ::VR::ButtonTrigger); }
    // The renderer's answer to a cast: one ray of four samples.
    void Deliver() { m_caster.SetRayResults({{1, 2, 3, 4}}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}); }
    static MenuEvent Event(const std::string& action, float value = 0.0f, float value2 = 0.0f,
                           const std::string& argument = "") {
        MenuEvent e;
        e.action = action;
        e.value = value;
        e.value2 = value2;
        e.argument = argument;
        return e;
    }

    UserCoordinateFrameTransformation m_transformation;
    RayCaster m_caster;
    RayCasterToolServices m_services;
    glm::vec3 m_stack{64.0f, 64.0f, 16.0f};
    glm::vec3 m_voxel{1.0f};
    std::string m_unit;
    bool m_hasProject = true;
    int m_casts = 0;
    int m_clientState = 1;
    std::vector<glm::mat4> m_sharedBoxes;
    std::vector<bool> m_sharedSaved;
    ComponentRegistry m_registry;
    Toolchain m_tool{ToolDescription::Named("RayCasterTool"), true};
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>();
};

TEST_F(RayCasterToolTest, TheRadialMenuLengthensAndShortensTheRaysWithinTheirLimits) {
    EXPECT_EQ(Radial().GetLabel(0), "Increase Max Distance");
    EXPECT_EQ(Radial().GetLabel(1), "Decrease Max Distance");
    EXPECT_EQ(Radial().GetLabel(2), "Reset Ray Caster");
    EXPECT_EQ(Radial().GetLabel(3), "Save Active Site");
    EXPECT_EQ(Radial().GetLabel(4), "Cancel");
    Radial().Trigger(RadialMenuComponent::k_up, RadialMenuComponent::k_enter);
    m_tool.Update(0.016f);
    EXPECT_NEAR(Logic().GetShape().maxDistance, 0.08f + 0.0025f, 1e-6f);
    for (int i = 0; i < 300; ++i) m_tool.Update(0.016f);
    EXPECT_FLOAT_EQ(Logic().GetShape().maxDistance, 0.5f);
    // Leaving the section stops the growth.
    Radial().Trigger(RadialMenuComponent::k_up, RadialMenuComponent::k_leave);
    Radial().Trigger(RadialMenuComponent::k_down, RadialMenuComponent::k_enter);
    for (int i = 0; i < 300; ++i) m_tool.Update(0.016f);
    EXPECT_FLOAT_EQ(Logic().GetShape().maxDistance, 0.0025f);
    Radial().Trigger(RadialMenuComponent::k_down, RadialMenuComponent::k_click);
    m_tool.Update(0.016f);
    EXPECT_FLOAT_EQ(Logic().GetShape().maxDistance, 0.0025f);
    // While a finished measurement waits the length stays.
    Radial().Trigger(RadialMenuComponent::k_up, RadialMenuComponent::k_enter);
    Deliver();
    m_tool.Update(0.016f);
    EXPECT_FLOAT_EQ(Logic().GetShape().maxDistance, 0.0025f);
}

TEST_F(RayCasterToolTest, TheTriggerCastsTheSiteLocallyOrThroughTheRoomAndNotWhileAMeasurementWaits) {
    m_caster.SetSkipPreview(false);
    m_tool.Update(0.016f);
    ASSERT_TRUE(Logic().HasSite());
    const glm::mat4 site = Logic().GetSiteBox();
    // Alone: the local ray caster takes the site and the renderer is asked to cast.
    EXPECT_TRUE(Trigger());
    EXPECT_EQ(m_caster.GetBox(), site);
    EXPECT_TRUE(m_caster.HasActiveSite());
    EXPECT_EQ(m_casts, 1);
    EXPECT_EQ(m_caster.GetAreMenusDirty(), (std::array<bool, 2>{true, true}));
    EXPECT_TRUE(m_sharedBoxes.empty());
    // A measured site holds still: the trigger is not taken and nothing changes.
    Deliver();
    m_hand->SetPosition({0.3f, 0.1f, 0.0f});
    m_tool.Update(0.016f);
    EXPECT_FALSE(Trigger());
    EXPECT_EQ(m_casts, 1);
    EXPECT_EQ(Logic().GetSiteBox(), site);

    // Connected: only the room hears of the site (and of its saving, with skip-preview).
    m_caster.ResetSite();
    m_caster.SetHasActiveSite(false);
    m_caster.SetSkipPreview(true);
    m_clientState = 2;
    m_tool.Update(0.016f);
    EXPECT_TRUE(Trigger());
    EXPECT_EQ(m_casts, 1);
    EXPECT_FALSE(m_caster.HasActiveSite());
    ASSERT_EQ(m_sharedBoxes.size(), 1u);
    EXPECT_EQ(m_sharedBoxes[0], Logic().GetSiteBox());
    EXPECT_EQ(m_sharedSaved, (std::vector<bool>{false, true}));

    // Recording: the recording hears of it and the local ray caster casts.
    m_clientState = 3;
    m_sharedSaved.clear();
    EXPECT_TRUE(Trigger());
    EXPECT_EQ(m_casts, 2);
    EXPECT_TRUE(m_caster.HasActiveSite());
    EXPECT_EQ(m_sharedBoxes.size(), 2u);
    EXPECT_EQ(m_sharedSaved, std::vector<bool>{false});
    // Other buttons pass by.
    EXPECT_FALSE(Logic().OnButtonUnpress(m_hand, nullptr, KZ::VR::ButtonGrip));
}

TEST_F(RayCasterToolTest, WithoutAUsableVolumeThereIsNoSiteAndTheBoxScaleKeepsItsValue) {
    const float before = Logic().GetBoxScale();
    const struct {
        const char* name;
        bool project;
        glm::vec3 stack, voxel;
    } cases[] = {{"no project", false, {64, 64, 16}, {1, 1, 1}},
                 {"stack of 0", true, {0, 64, 16}, {1, 1, 1}},
                 {"voxel of 0", true, {64, 64, 16}, {0, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_hasProject = c.project;
        m_stack = c.stack;
        m_voxel = c.voxel;
        Logic().SetBoxScale(0.2f);
        m_tool.Update(0.016f);
        EXPECT_FALSE(Logic().HasSite());
        EXPECT_EQ(Logic().GetBoxScale(), before);
        EXPECT_FALSE(Trigger());
        EXPECT_EQ(m_casts, 0);
    }
    // With a usable volume again the box scale snaps to its 64 voxels.
    m_hasProject = true;
    m_stack = {64, 64, 16};
    m_voxel = glm::vec3(1.0f);
    Logic().SetBoxScale(k_nan);
    EXPECT_EQ(Logic().GetBoxScale(), before);
    m_tool.Update(0.016f);
    EXPECT_NEAR(Logic().GetBoxScale(), 1.0f / 64.0f, 1e-7f);
    EXPECT_EQ(Logic().GetShape().depth, Logic().GetBoxScale());
}

TEST_F(RayCasterToolTest, SavingKeepsTheSiteAndItsParametersAndResetReturnsToThem) {
    m_caster.SetSkipPreview(false);
    Radial().Trigger(RadialMenuComponent::k_up, RadialMenuComponent::k_enter);
    for (int i = 0; i < 4; ++i) m_tool.Update(0.016f);
    Radial().Trigger(RadialMenuComponent::k_up, RadialMenuComponent::k_leave);
    const float cast = Logic().GetShape().maxDistance;
    // Nothing to save before a cast.
    Radial().Trigger(RadialMenuComponent::k_right, RadialMenuComponent::k_click);
    EXPECT_TRUE(m_caster.GetSites().empty());
    EXPECT_TRUE(Trigger());
    Deliver();
    Radial().Trigger(RadialMenuComponent::k_right, RadialMenuComponent::k_click);
    ASSERT_EQ(m_caster.GetSites().size(), 1u);
    EXPECT_EQ(m_caster.GetSites().begin()->second.box, Logic().GetSiteBox());
    EXPECT_FALSE(m_caster.IsMeasurementReady());
    EXPECT_EQ(Logic().GetSavedShape().maxDistance, cast);
    // Longer rays, then reset: back to the saved length, the site cleared, one pulse.
    Radial().Trigger(RadialMenuComponent::k_up, RadialMenuComponent::k_enter);
    for (int i = 0; i < 4; ++i) m_tool.Update(0.016f);
    EXPECT_GT(Logic().GetShape().maxDistance, cast);
    m_caster.SetChangeFlags(false, false);
    Radial().Trigger(RadialMenuComponent::k_left, RadialMenuComponent::k_click);
    EXPECT_EQ(Logic().GetShape().maxDistance, cast);
    EXPECT_FALSE(Logic().IsIncreasing());
    EXPECT_EQ(m_hand->pulses, std::vector<float>{2.0f});
    EXPECT_EQ(m_caster.GetAreMenusDirty(), (std::array<bool, 2>{true, true}));
    // Connected, reset only clears the shared site.
    m_clientState = 2;
    Radial().Trigger(RadialMenuComponent::k_left, RadialMenuComponent::k_click);
    ASSERT_EQ(m_sharedBoxes.size(), 1u);
    EXPECT_EQ(m_sharedBoxes[0], glm::mat4(1.0f));
}

TEST(RayCasterToolMenuTexts, ReadingsFollowTheThresholdsAndUnit) {
    const glm::vec3 site(2.0f, 3.0f, 4.0f);
    const struct {
        float low, high;
        const char* unit;
        const char* thickness;
        const char* volume;
    } cases[] = {
        {0.25f, 0.75f, "units", "Thickness: 1.50 units", "Volume: 12.00 cubic units"},
        {0.5f, 0.5f, "units", "Thickness: 0.00 units", "Volume: 0.00 cubic units"},
        {0.0f, 1.0f, "\xC2\xB5m", "Thickness: 3.00 \xC2\xB5m", "Volume: 24.00 cubic \xC2\xB5m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RayCasterToolMenuHandler::ThicknessText(c.low, c.high, site, c.unit), c.thickness);
        EXPECT_EQ(RayCasterToolMenuHandler::VolumeText(c.low, c.high, site, c.unit), c.volume);
    }
    // Half width 0.25 of a 64-unit side: a face of 32 x 32.
    EXPECT_EQ(RayCasterToolMenuHandler::BoxAreaText(0.25f, 64.0f, "mm"), "1024.00 mm2");
}

TEST_F(RayCasterToolTest, TheMenuOrdersTheThresholdsFlagsTheOtherHandAndIgnoresValuesThatAreNoNumbers) {
    std::unique_ptr<KZ::GUIElement> root = Menu().LoadMenu();
    ASSERT_NE(root, nullptr);
    auto text = [&](const char* name) { return root->Find<KZ::GUILabel>(name)->m_text; };
    // A project that never stored a unit (its unit reads "??") reads in units; the site box of
    // the last frame is the caster's.
    m_unit = "??";
    m_caster.SetSiteTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 0.5f)));
    Menu().EventReceiver_OnEvent(Event("ray_distance_thresholds", 0.75f, 0.25f));
    EXPECT_EQ(m_caster.GetDistanceThresholds(), glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(text("ThicknessText"), "Thickness: 2.00 units");
    EXPECT_EQ(text("VolumeText"), "Volume: 4.00 cubic units");
    EXPECT_EQ(root->Find<KZ::GUIHistogram>("IntensityVsDisHistogram")->GetHighlightRange(), glm::vec2(0.25f, 0.75f));
    // The right hand's menu flags the left's and clears its own entry.
    EXPECT_EQ(m_caster.GetAreMenusDirty(), (std::array<bool, 2>{false, true}));
    for (const MenuEvent& bad : {Event("ray_distance_thresholds", k_nan, 0.5f), Event("boxScale", k_nan),
                                 Event("select_ray_lock_mode", 0, 0, "two"), Event("select_ray_map_mode", 0, 0, "")}) {
        SCOPED_TRACE(bad.action);
        Menu().EventReceiver_OnEvent(bad);
        EXPECT_EQ(m_caster.GetDistanceThresholds(), glm::vec2(0.25f, 0.75f));
        EXPECT_EQ(Logic().GetRayLockMode(), 0);
        EXPECT_EQ(m_caster.GetMapMode(), 0);
        EXPECT_EQ(text("ThicknessText"), "Thickness: 2.00 units");
    }
    Menu().EventReceiver_OnEvent(Event("select_ray_lock_mode", 0, 0, "2"));
    EXPECT_EQ(Logic().GetRayLockMode(), 2);
    Menu().EventReceiver_OnEvent(Event("boxScale", 0.25f));
    EXPECT_EQ(text("boxScaleValue"), "1024.00 units2");
    EXPECT_NEAR(Logic().GetBoxScale(), 16.0f / 64.0f, 1e-7f);
    // The lock mode takes effect without a project too.
    m_hasProject = false;
    Menu().EventReceiver_OnEvent(Event("select_ray_lock_mode", 0, 0, "3"));
    EXPECT_EQ(Logic().GetRayLockMode(), 3);
    Menu().EventReceiver_OnEvent(Event("export"));
    EXPECT_FALSE(m_caster.IsExportPending());
}

TEST_F(RayCasterToolTest, TheMenuRefreshesOnlyOnItsOwnFlag) {
    std::unique_ptr<KZ::GUIElement> root = Menu().LoadMenu();
    ASSERT_NE(root, nullptr);
    auto* lower = root->Find<KZ::GUIDoubleSlider>("RayThresholdsSlider");
    auto* rays = root->Find<KZ::GUICheckBox>("show_ray_checkbox");
    ASSERT_TRUE(lower && rays);
    m_caster.SetDistanceThresholds(0.1f, 0.9f);
    m_caster.SetShowRays(false);
    // The left hand's entry is not this menu's.
    m_caster.SetAreMenusDirty(false, true);
    Menu().Update(0.016f);
    EXPECT_NE(lower->GetLowerValue(), 0.1f);
    EXPECT_TRUE(rays->IsChecked());
    m_caster.SetAreMenusDirty(true, true);
    Menu().Update(0.016f);
    EXPECT_FLOAT_EQ(lower->GetLowerValue(), 0.1f);
    EXPECT_FLOAT_EQ(lower->GetUpperValue(), 0.9f);
    EXPECT_FALSE(rays->IsChecked());
    EXPECT_EQ(m_caster.GetAreMenusDirty(), (std::array<bool, 2>{false, true}));
    // Without a project the launch switch is left as it is.
    ConfigManager::SetBoolVariable("rayCastOnLaunch", true);
    m_hasProject = false;
    Menu().Update(0.016f);
    EXPECT_FALSE(root->Find<KZ::GUICheckBox>("auto_ray_cast_checkbox")->IsChecked());
}

}  // namespace
