// The measuring tool over a real measurement manager: polylines and line segments, angles with
// their vertex at the second click, anchors refused behind a cut plane, dragging and deleting
// stored points (a drag whose measurement goes away ends instead of moving another one), and
// the live angle label drawn into one texture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "toolchain/components/toolhand.h"
#include "configsettings/configmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menuevent.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/measuringtool/measuringtoollogic.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolregistration.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolfactory.h"

namespace {

using QvTest::ToolHand;

// The measuring scene and the radial menu are part of the tool here, as the tests read the scene's
// numbers and the finish of a measurement.
const char* const k_list = R"(<tools>
  <tool name="MeasuringTool" menu="ToolOptions.xml" radial="true"><component class="MeasuringToolLogic"/>
    <component class="MeasuringToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

// Connects a real measurement manager, a geometry renderer and a list of cut planes to the tool.
// The planes and the project flag are read when the services are called, so a test can change them
// between clicks.
class MeasuringToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is static and outlives a single test, so both switches are put back
        // before the tool is loaded.
        ConfigManager::SetBoolVariable("measureLineSegments", false);
        ConfigManager::SetBoolVariable("measureWithinCutplanes", false);
        auto services = std::make_shared<MeasuringToolServices>();
        services->measurements = [this] { return m_hasProject ? &m_manager : nullptr; };
        services->cutPlanes = [this] { return m_planes; };
        services->geometry = &m_renderer;
        // Notes the text of each drawing and returns the texture it was given. A new texture
        // appears only when the tool passes none.
        services->previewLabel = [this](const std::string& text, KZ::TexturePtr reuse) {
            m_labelTexts.push_back(text);
            return reuse ? reuse : std::make_shared<KZ::Texture>();
        };
        ASSERT_TRUE(m_harness.Load(k_list, "MeasuringTool", [&](ComponentRegistry& r) { RegisterMeasuringTool(r, services); }));
        m_tool = m_harness.tool;
        m_logic = m_tool->GetComponent<MeasuringToolLogic>();
        // A dynamic_cast gives null if the tool list made another type; the assertion below then
        // stops the test before a pointer is used.
        m_scene = dynamic_cast<MeasuringToolScene*>(m_tool->GetScene());
        m_menu = dynamic_cast<MeasuringToolMenuHandler*>(m_tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_scene && m_menu);
    }
    void Press(int button) { m_harness.Press(button); }
    void Release(int button) { m_harness.Release(button); }
    // A frame with the tip at `tip`.
    void Frame(const glm::vec3& tip) {
        m_hand->TipAt(tip);
        // Emptied before the update, so the lines and billboards a test finds were drawn in this
        // frame.
        m_renderer.Clear(false);
        m_logic->Update(0.01f);
    }
    void ClickAt(const glm::vec3& tip) {
        // The frame comes before the press, because the update finds the stored point under the
        // tip, and that decides whether the press places an anchor or starts a drag.
        Frame(tip);
        Press(KZ::VR::ButtonTrigger);
        Release(KZ::VR::ButtonTrigger);
    }
    MeasuringToolManager m_manager;
    bool m_hasProject = true;
    std::vector<glm::vec4> m_planes;
    std::vector<std::string> m_labelTexts;
    GeometryRenderer m_renderer{0};
    QvTest::ToolHarness m_harness;
    ToolchainPtr m_tool;
    std::shared_ptr<ToolHand> m_hand = m_harness.hand;
    MeasuringToolLogic* m_logic = nullptr;
    MeasuringToolScene* m_scene = nullptr;
    MeasuringToolMenuHandler* m_menu = nullptr;
};

// The same three clicks give one polyline in progress, or, with line segments on, one stored
// segment and the first anchor of the next.
TEST_F(MeasuringToolTest, PolylinesAndLineSegments) {
    // Clicks far apart (beyond the 0.01 hover reach of the stored anchors).
    const glm::vec3 clicks[] = {{0, 0, 0}, {0.3f, 0, 0}, {0.3f, 0.4f, 0}};
    struct Row {
        bool lineSegments;
        size_t stored;         // measurements after the three clicks
        int inProgress;        // anchors still being placed
    } rows[] = {{false, 0, 3}, {true, 1, 1}};
    for (const Row& r : rows) {
        m_manager.ClearLengths();
        ConfigManager::SetBoolVariable("measureLineSegments", r.lineSegments);
        m_hand->pulses.clear();
        for (const glm::vec3& c : clicks) ClickAt(c);
        EXPECT_EQ(m_manager.GetLengthMeasurements().size(), r.stored) << r.lineSegments;
        EXPECT_EQ(m_logic->GetAnchorCount(), r.inProgress) << r.lineSegments;
        if (r.lineSegments) {
            // The second anchor stored the first segment at once; the third click began anew.
            EXPECT_NEAR(m_manager.GetLengthMeasurements()[0].back().totalLength, 0.3f, 1e-5f);
        } else {
            // The two legs are 0.3 and 0.4 long, so the running total is 0.7, and finishing must
            // store that same total.
            EXPECT_NEAR(m_logic->GetTotalLength(), 0.7f, 1e-5f);
            m_logic->FinishMeasurement();
            ASSERT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
            EXPECT_NEAR(m_manager.GetLengthMeasurements()[0].back().totalLength, 0.7f, 1e-5f);
            // A release after finishing places nothing until the next press.
            Release(KZ::VR::ButtonTrigger);
            EXPECT_EQ(m_logic->GetAnchorCount(), 0);
        }
        // With line segments on, the fourth pulse comes from the segment that finished by itself.
        EXPECT_EQ(m_hand->pulses.size(), 4u);  // three clicks and the finish
    }
    // A single anchor is dropped by Finish.
    ClickAt({0.6f, 0.6f, 0.6f});
    const size_t before = m_manager.GetLengthMeasurements().size();
    m_logic->FinishMeasurement();
    EXPECT_EQ(m_manager.GetLengthMeasurements().size(), before);
}

// The arms have different lengths, 0.2 along x and 0.3 along y, and the angle is 90 degrees all
// the same. The stored position is the vertex, the second click, not the last one.
TEST_F(MeasuringToolTest, AngleStoresOnTheThirdReleaseWithItsVertexAtTheSecondClick) {
    m_manager.SetIsAngleMode(true);
    ClickAt({0.2f, 0, 0});
    ClickAt({0, 0, 0});
    EXPECT_TRUE(m_manager.GetAngleMeasurements().empty());
    EXPECT_EQ(m_logic->GetAnglePointCount(), 2);
    ClickAt({0, 0.3f, 0});
    ASSERT_EQ(m_manager.GetAngleMeasurements().size(), 1u);
    const MeasuringToolManager::AngleAnchor& a = m_manager.GetAngleMeasurements()[0];
    EXPECT_EQ(a.position, glm::vec3(0.0f));
    EXPECT_NEAR(a.angle, 90.0f, 1e-3f);
    EXPECT_EQ(m_logic->GetAnglePointCount(), 0);
}

// After two clicks the third point follows the tip, and the label has to be drawn again when the
// angle changes, without a new texture for each frame.
TEST_F(MeasuringToolTest, TheLiveAngleLabelIsOneTextureRedrawn) {
    m_manager.SetIsAngleMode(true);
    ClickAt({1, 0, 0});
    ClickAt({0, 0, 0});
    KZ::TexturePtr first;
    // Three frames at three angles, then a frame at the same angle.
    const glm::vec3 tips[] = {{0, 1, 0}, {1, 1, 0}, {-1, 0.001f, 0}, {-1, 0.001f, 0}};
    for (const glm::vec3& tip : tips) {
        Frame(tip);
        ASSERT_TRUE(m_logic->GetPreviewTexture());
        if (!first) first = m_logic->GetPreviewTexture();
        EXPECT_EQ(m_logic->GetPreviewTexture(), first);
        ASSERT_FALSE(m_renderer.GetBillboards().empty());
    }
    ASSERT_EQ(m_labelTexts.size(), 3u);
    // The two escaped bytes are the degree sign in UTF-8.
    EXPECT_EQ(m_labelTexts[0], "90.00\xC2\xB0");
    EXPECT_EQ(m_labelTexts[1], "45.00\xC2\xB0");
    EXPECT_NEAR(m_scene->GetAngle(), 179.94f, 0.01f);
}

// A point is kept if the plane's value at it is not negative. For x = 0.5 that is 0.4, for 0.05 it
// is -0.05, and for 0.1 it is 0, so a point on the plane itself is still accepted.
TEST_F(MeasuringToolTest, NoAnchorBehindACutPlane) {
    ConfigManager::SetBoolVariable("measureWithinCutplanes", true);
    // x >= 0.1 is kept: 1·(x + 1·d) with d = -0.1.
    m_planes = {glm::vec4(1, 0, 0, -0.1f)};
    struct Row {
        glm::vec3 tip;
        bool placed;
    } rows[] = {{{0.5f, 0, 0}, true}, {{0.05f, 0.5f, 0}, false}, {{0.1f, 0.9f, 0}, true}, {{-1, 0, 0}, false}};
    for (const Row& r : rows) {
        // The anchors of earlier rows stay in progress, so the row checks the change in the count
        // and not the count itself.
        const int before = m_logic->GetAnchorCount();
        m_hand->pulses.clear();
        ClickAt(r.tip);
        EXPECT_EQ(m_logic->GetAnchorCount(), before + (r.placed ? 1 : 0)) << r.tip.x;
        EXPECT_EQ(m_hand->pulses.size(), 1u);  // refused or not, the hand feels it
    }
    // Angles are not held to the planes.
    m_manager.SetIsAngleMode(true);
    ClickAt({-1, 0, 0});
    EXPECT_EQ(m_logic->GetAnglePointCount(), 1);
}

// Pressing near a stored point drags it instead of placing a new anchor.
TEST_F(MeasuringToolTest, DragMovesAStoredPointAndStoresItOnRelease) {
    // The second list holds the running length at each point, 0 at the first and 0.3 at the
    // second.
    m_manager.AddLengthMeasurement({{0, 0, 0}, {0.3f, 0, 0}}, {0, 0.3f});
    // 0.002 from the stored end point, well inside the hover reach of 0.01.
    Frame({0.3f, 0.002f, 0});
    Press(KZ::VR::ButtonTrigger);
    EXPECT_TRUE(m_logic->IsMovingPoint());
    // While the drag lasts, the manager must not take over measurements from the world state,
    // which would overwrite the moved point; the release switches this on again.
    EXPECT_FALSE(m_manager.GetIsFollowingWorldState());
    Frame({0.3f, 0.4f, 0});
    // The end point is now at 0.3, 0.4 from the origin, a 3-4-5 triangle, so the length is
    // recomputed to 0.5 before the release.
    EXPECT_NEAR(m_manager.GetLengthMeasurements()[0][1].totalLength, 0.5f, 1e-5f);
    EXPECT_NEAR(m_scene->GetTotalLength(), 0.5f, 1e-5f);
    Release(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_logic->IsMovingPoint());
    EXPECT_TRUE(m_manager.GetIsFollowingWorldState());
    EXPECT_EQ(m_logic->GetAnchorCount(), 0);  // the drag's release places nothing
    EXPECT_LT(glm::distance(m_manager.GetLengthMeasurements()[0][1].position, glm::vec3(0.3f, 0.4f, 0)), 1e-6f);
}

TEST_F(MeasuringToolTest, ADragEndsWhenItsMeasurementGoesAway) {
    // Three measurements; this hand drags the second while something removes or replaces
    // measurements under it. No other measurement may move.
    struct Row {
        const char* what;
        std::function<void(MeasuringToolManager&)> change;
    } rows[] = {
        {"the other hand deletes the first",
         [](MeasuringToolManager& m) {
             // The hover has to be found first, because the delete that follows takes no position
             // and works on what was hovered.
             m.GetHoveredMeasurement({0, 0, 0}, false);
             m.DeleteHoveredMeasurement(false);
         }},
        {"a clear", [](MeasuringToolManager& m) { m.ClearLengths(); }},
        {"the newest removed", [](MeasuringToolManager& m) { m.RemoveLastLength(); }},
    };
    for (const Row& r : rows) {
        m_manager.ClearLengths();
        // The second measurement, index 1, is dragged. When the first is deleted the others move
        // down, and an index kept from the press would then point at the third.
        for (float y : {0.0f, 0.5f, 1.0f}) m_manager.AddLengthMeasurement({{0, y, 0}, {0.3f, y, 0}}, {0, 0.3f});
        Frame({0.3f, 0.5f, 0});
        Press(KZ::VR::ButtonTrigger);
        ASSERT_TRUE(m_logic->IsMovingPoint()) << r.what;
        r.change(m_manager);
        // A copy taken after the change, so that the comparison shows just what the next frame
        // does; the list read after it is a reference.
        const auto before = m_manager.GetLengthMeasurements();
        Frame({0.9f, 0.9f, 0.9f});
        EXPECT_FALSE(m_logic->IsMovingPoint()) << r.what;
        EXPECT_TRUE(m_manager.GetIsFollowingWorldState()) << r.what;
        const auto& after = m_manager.GetLengthMeasurements();
        ASSERT_EQ(after.size(), before.size()) << r.what;
        for (size_t m = 0; m < after.size(); ++m)
            for (size_t a = 0; a < after[m].size(); ++a) EXPECT_EQ(after[m][a].position, before[m][a].position) << r.what;
        // Lets go of the trigger, so that the next row begins with a fresh press.
        Release(KZ::VR::ButtonTrigger);
    }
}

// With the grip held, a click deletes the measurement under the tip and adds no anchor.
TEST_F(MeasuringToolTest, GripReleaseDeletesTheHoveredMeasurementWithoutPlacing) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {0.3f, 0, 0}}, {0, 0.3f});
    m_manager.AddAngleMeasurement({1, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0});
    // Sets the state without a press event: the tool has to read the grip from the button list.
    m_hand->SetButton(KZ::VR::ButtonGrip, 2);
    // The angle's vertex is its second point, and the tip is 0.001 away from it, so the angle is
    // deleted and the length stays.
    Frame({0.5f, 0.5f, 0.001f});
    EXPECT_FALSE(m_renderer.GetLineIndices().empty());  // the red cross instead of the point
    Press(KZ::VR::ButtonTrigger);
    Release(KZ::VR::ButtonTrigger);
    EXPECT_TRUE(m_manager.GetAngleMeasurements().empty());
    EXPECT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
    EXPECT_EQ(m_logic->GetAnchorCount(), 0);
    // Far from everything a release deletes nothing.
    Frame({5, 5, 5});
    Press(KZ::VR::ButtonTrigger);
    Release(KZ::VR::ButtonTrigger);
    EXPECT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
}

TEST_F(MeasuringToolTest, MenuSettingsReachTheOtherHandAndNothingWorksWithoutAProject) {
    MenuEvent event;
    event.action = "measure_line_segments";
    event.checked = true;
    m_menu->EventReceiver_OnEvent(event);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("measureLineSegments"));
    // The right hand marked the left hand's menu, and leaves that mark alone.
    EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(false, true));
    // Updating this hand's own menu clears its own mark at most. The other hand's mark has to last
    // until that hand's menu has seen it.
    m_menu->Update(0.01f);
    EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(false, true));

    // A new event, so that the checked flag of the previous one is not carried over.
    event = MenuEvent();
    event.action = "angle_tool";
    m_menu->EventReceiver_OnEvent(event);
    EXPECT_TRUE(m_manager.GetIsAngleMode());
    EXPECT_EQ(m_scene->GetMode(), 1);
    EXPECT_EQ(m_scene->DisplayLines(true)[0], "Angle Mode");

    m_hasProject = false;
    ClickAt({0.2f, 0.2f, 0.2f});
    // The tool is in angle mode here, where a click with a project would have counted one point.
    EXPECT_EQ(m_logic->GetAnglePointCount(), 0);
    EXPECT_EQ(m_scene->DisplayLines(false), std::vector<std::string>{"Load Project"});
}

}  // namespace
