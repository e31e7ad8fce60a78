// The two mesh tools' panels and radial actions over a headless project with two meshes: the
// review's colour and laser, the tag-opacity slider (a value that is no number changes nothing,
// one beyond the ends is taken as the end), the precedence radio, a mask asked for without
// a selection or a renderer, and the review controller's display of action and colour.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "projects/voxelproject/sharingsession.h"
#include "toolchain/components/toolrig.h"
#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztexture/kztexture.h"
#include "menustates/menuevent.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshreviewtool/meshreviewtoollogic.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolregistration.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"
#include "toolchain/components/meshselectortool/meshselectortoollogic.h"
#include "toolchain/components/meshselectortool/meshselectortoolregistration.h"
#include "toolchain/toolmenuhandler.h"

namespace {

// Both tools stand in one list and each rig picks its own by name. The class names must match
// those registered, since a component is created from its name.
constexpr const char* k_tools = R"(<tools>
  <tool name="MeshReviewTool" menu="m.xml" radial="true"><component class="MeshReviewToolLogic"/>
    <component class="MeshReviewToolMenuHandler"/><component class="MeshReviewToolScene"/>
    <component class="DefaultToolDevices"/></tool>
  <tool name="MeshSelectorTool" menu="m.xml" radial="true"><component class="MeshSelectorToolLogic"/>
    <component class="MeshSelectorToolMenuHandler"/><component class="DefaultToolScene"/>
    <component class="DefaultToolDevices"/></tool></tools>)";

class MeshToolPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The setting is shared by the whole process and the precedence test turns it on, so it is
        // put back here to keep the tests independent of their order.
        ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", false);
        m_project = std::make_unique<VoxelProject>(&m_session, false);
        m_project->UseHeadlessMeshSet();
        // The function looks up m_project at each call. openProject below takes a copy of it, so a
        // test that later replaces currentProject leaves openProject as it was.
        m_services->currentProject = [this]() -> VoxelProject* { return m_project.get(); };
        m_services->openProject = m_services->currentProject;
        for (const char* name : {"beta", "Alpha"}) {
            auto mesh = std::make_shared<SurfaceMesh>(name);
            // Both meshes carry the tag "cells", so one slider event for that tag has to reach
            // each of them.
            m_project->GetMeshSetPtr()->AddMesh(mesh);
            // As the stored "meshSpecificTags" record would give them.
            mesh->SetTagNames({"cells"});
        }
        // Each rig has its own registry, and both tools are registered in it because the
        // description names both. The services object is shared, so what a test changes in it
        // afterwards reaches tools that are already built.
        auto add = [this](ComponentRegistry& r) {
            RegisterMeshReviewTool(r, m_services);
            RegisterMeshSelectorTool(r, m_services);
        };
        EXPECT_TRUE(m_review.Build(k_tools, "MeshReviewTool", add));
        EXPECT_TRUE(m_selector.Build(k_tools, "MeshSelectorTool", add));
    }
    void Send(QvTest::ToolRig& rig, const std::string& action, const std::string& argument, float value = 0.0f,
              bool inProgress = false, bool checked = false) {
        // The event goes straight to the menu handler, past any panel, so a test can send values
        // that a real slider or button would not produce.
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        event.value = value;
        event.inProgress = inProgress;
        event.checked = checked;
        rig.tool->GetMenuHandler()->EventReceiver_OnEvent(event);
    }
    MeshSet& Set() { return *m_project->GetMeshSetPtr(); }
    MeshManager& Meshes() { return *m_project->GetMeshManager(); }

    // Destruction runs from the bottom up: the rigs and their tools go first, then the services,
    // the project and last the session the project was given.
    QvTest::SharingSession m_session;
    std::unique_ptr<VoxelProject> m_project;
    std::shared_ptr<MeshToolServices> m_services = std::make_shared<MeshToolServices>();
    QvTest::ToolRig m_review;
    QvTest::ToolRig m_selector;
};

TEST_F(MeshToolPanelsTest, ReviewColourTakesWholeNumbersOnlyAndLaserFollowsTheTick) {
    auto* scene = dynamic_cast<MeshReviewToolScene*>(m_review.tool->GetScene());
    auto* logic = m_review.tool->GetComponent<MeshReviewToolLogic>();
    ASSERT_TRUE(scene && logic);
    Send(m_review, "select_review_color", "3");
    EXPECT_EQ(scene->GetColorIndex(), 3);
    // Each refused argument must leave the 3 chosen above. " 4" would become 4 if leading blanks
    // were skipped, and 99999999999 does not fit into 32 bits.
    for (const char* refused : {"x", "", "3.5", "99999999999", " 4"}) {
        Send(m_review, "select_review_color", refused);
        EXPECT_EQ(scene->GetColorIndex(), 3) << "\"" << refused << "\"";
    }
    // 15 is 7 modulo 8, the eraser's index.
    Send(m_review, "select_review_color", "15");
    EXPECT_EQ(scene->GetColorIndex(), 7) << "read modulo 8";
    Send(m_review, "laser_mode", "", 0.0f, false, true);
    EXPECT_TRUE(logic->GetLaserMode());
}

TEST_F(MeshToolPanelsTest, TagOpacitySliderTakesNumbersWithinItsEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* tag;
        float value;
        float expected;  // the tag's opacity after the event
    };
    // The slider counts in percent: 40 becomes 0.4. The order matters, since the NaN and infinity
    // cases expect the 0.4 left by the first one. Infinity is refused like NaN, not clamped to the
    // end as 150 is.
    const Case cases[] = {
        {"cells", 40.0f, 0.4f},
        {"cells", nan, 0.4f},
        {"cells", std::numeric_limits<float>::infinity(), 0.4f},
        {"cells", 150.0f, 1.0f},
        {"cells", -20.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Send(m_selector, "mesh_tag_opacity", c.tag, c.value, true);
        EXPECT_FLOAT_EQ(Meshes().GetTagOpacities()["cells"], c.expected) << c.value;
        // The mesh's own opacity is read here, not the tag's entry, so the event must have been
        // applied to the meshes even though it is still in progress.
        EXPECT_FLOAT_EQ(Set().FindMesh("beta")->GetOpacity(), c.expected) << "the meshes follow at once";
    }
    // The key of the all-surfaces row arrives as if it were a tag. It has to be told apart and set
    // the global opacity, 30 giving 0.3.
    Send(m_selector, "mesh_tag_opacity", "<b>All Surfaces</b>", 30.0f, false);
    EXPECT_FLOAT_EQ(Meshes().GetSurfaceGlobalOpacity(), 0.3f);
    EXPECT_EQ(Meshes().GetTagOpacities().count("<b>All Surfaces</b>"), 0u) << "no tag entry for all surfaces";
    // The final event asks the other hand's panel to rebuild.
    EXPECT_EQ(Meshes().GetMenuRefreshFlags(), std::make_pair(false, true));
}

TEST_F(MeshToolPanelsTest, PrecedenceRadioTakesItsOptionIndex) {
    // The global opacity is untouched at 1, so with cells at 0.4 the two precedence settings give
    // different results: 1 when the highest wins, 0.4 otherwise.
    Send(m_selector, "mesh_tag_opacity", "cells", 40.0f, false);
    Send(m_selector, "opacity_precedence", "1");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useHighestMeshTagOpacity"));
    EXPECT_FLOAT_EQ(Set().FindMesh("beta")->GetOpacity(), 1.0f) << "the higher of all surfaces and cells";
    Send(m_selector, "opacity_precedence", "no");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useHighestMeshTagOpacity")) << "not a number: unchanged";
    // Going back to 0 must recompute the mesh at once, without another slider event.
    Send(m_selector, "opacity_precedence", "0");
    EXPECT_FLOAT_EQ(Set().FindMesh("beta")->GetOpacity(), 0.4f);
}

TEST_F(MeshToolPanelsTest, CreateMaskSaysWhyItMadeNone) {
    auto* logic = m_selector.tool->GetComponent<MeshSelectorToolLogic>();
    std::string why;
    // Nothing is highlighted yet, and that is reported before anything about the project is looked
    // at.
    EXPECT_FALSE(logic->CreateMask(why));
    EXPECT_EQ(why, "no mesh is selected");
    // With a mesh highlighted the first check passes and the next reason must replace the old text
    // in why.
    Meshes().SetHighlightedMesh(Set().FindMesh("beta"));
    EXPECT_FALSE(logic->CreateMask(why));
    EXPECT_EQ(why, "the project has no mesh set, regions or placement") << "a project never placed";
    EXPECT_EQ(logic->GetLastMaskNote(), why);
}

// The display behind the touch pad shows the action and the colour the panel chose, drawn
// again only when they change, and nothing without a project.
TEST_F(MeshToolPanelsTest, ReviewDisplayShowsActionAndColourOnTheController) {
    GeometryRenderer renderer{0};
    std::vector<std::string> drawn;
    m_services->geometry = &renderer;
    // In place of drawing text, the stub notes what was asked for and returns an empty texture, so
    // drawn holds one entry for each time the label was really made.
    m_services->label = [&drawn](const std::string& text, const glm::vec4&, const glm::vec4&, const std::string& font,
                                 const glm::ivec2& size) {
        drawn.push_back(text + " " + font + " " + std::to_string(size.x) + "x" + std::to_string(size.y));
        return std::make_shared<KZ::Texture>();
    };
    // The hand is moved off the origin, so that a display left at the origin would fail the
    // distance check below.
    m_review.hand->SetPosition(glm::vec3(0.2f, 1.0f, -0.3f));
    ToolComponent* scene = m_review.tool->GetScene();
    // Clearing first drops the billboards of the previous frame, so the counts below are those of
    // a single frame.
    auto frame = [&] {
        renderer.Clear(false);
        scene->Update(0.01f);
    };
    // Three frames but two labels: the second frame shows the same text and reuses the texture,
    // the third follows the change from colour 0 to 7.
    frame();
    frame();
    Send(m_review, "select_review_color", "7");
    frame();
    const std::vector<std::string> expected = {
        "Action: <c#a0a010ff>Count</c><n>Color: <c#a0a010ff>Red</c> Small 150x75",
        "Action: <c#a0a010ff>Count</c><n><c#aa2222ff>ERASER MODE</c> Small 150x75"};
    EXPECT_EQ(drawn, expected);
    // An assertion, because the next lines index the first billboard and the first vertex.
    ASSERT_EQ(renderer.GetBillboards().size(), 1u) << "one display a frame";
    EXPECT_EQ(renderer.GetBillboards()[0].imageSize, glm::ivec2(150, 75));
    // It hangs at the controller, a few centimetres off its centre.
    const float off = glm::distance(renderer.GetVertices().front().position, glm::vec3(0.2f, 1.0f, -0.3f));
    EXPECT_GT(off, 0.02f);
    EXPECT_LT(off, 0.1f);
    // Only the project lookup changes. The hand, the renderer and the finished label are all still
    // there, so it is the absent project that has to stop the display.
    m_services->currentProject = [] { return static_cast<VoxelProject*>(nullptr); };
    frame();
    EXPECT_TRUE(renderer.GetBillboards().empty()) << "no project, no display";
}

}  // namespace
