// The coordinate tool: what the display reads in "World" and "Object" coordinates, the pad
// switching them, the display drawn again only when its text changes (the crosshair the
// trigger moves and the display's picture are seen by the host program's test).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolchain/components/framedproject.h"
#include "toolchain/components/toolrig.h"
#include "projects/voxelproject/sharingsession.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "toolchain/components/coordinatetool/coordinatetoolregistration.h"

namespace {

const char* const k_list = R"(<tools>
  <tool name="CoordinateTool" menu="CoordinateToolMenu.xml"><component class="CoordinateReaderScene"/>
    <component class="DefaultToolDevices"/></tool>
</tools>)";

class CoordinateToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<ProjectToolServices>();
        // Read at call time, so a test can clear m_hasProject between two updates and the tool
        // meets a missing project the next time it asks.
        services->project = [this] { return m_hasProject ? m_project.get() : nullptr; };
        // Stands in for real drawing: it logs the second line, the one with the values, and hands
        // back the texture it was given or a new one. at(1) throws if the tool sends fewer than
        // two lines.
        services->drawDisplay = [this](std::shared_ptr<KZ::Texture> reuse, const std::vector<DisplayText>& lines, glm::ivec2) {
            m_drawn.push_back(lines.at(1).text);
            return reuse ? reuse : std::make_shared<KZ::Texture>();
        };
        ASSERT_TRUE(m_rig.Build(k_list, "CoordinateTool", [&](ComponentRegistry& r) { RegisterCoordinateTool(r, services); }));
        // The project stands 2 units along x and twice as large as the scene.
        m_rig.context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
            // The shift comes before the scaling: scene (2.5, 1.25, -0.13) gives ((2.5 - 2) * 2,
            // 1.25 * 2, -0.13 * 2) = (1.0, 2.5, -0.26), the "Object" row of the first test.
            project = (scene - glm::vec3(2.0f, 0.0f, 0.0f)) * 2.0f;
            return true;
        };
        m_scene = dynamic_cast<CoordinateReaderScene*>(m_rig.tool->GetScene());
        ASSERT_TRUE(m_scene);
    }

    QvTest::SharingSession m_session;
    // Is given a pointer to m_session, so it is declared after it and destroyed before it.
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    bool m_hasProject = true;
    QvTest::ToolRig m_rig;
    CoordinateReaderScene* m_scene = nullptr;
    std::vector<std::string> m_drawn;  // the value line of each display drawing
};

TEST_F(CoordinateToolTest, ThePadSwitchesTheReadoutBetweenSceneAndProject) {
    m_rig.hand->TipAt(glm::vec3(2.5f, 1.25f, -0.13f));
    struct Row {
        const char* system;
        glm::vec3 reading;
    } rows[] = {{"World", {2.5f, 1.25f, -0.13f}}, {"Object", {1.0f, 2.5f, -0.26f}}, {"World", {2.5f, 1.25f, -0.13f}}};
    // The tool starts in "World", so the first row is read without a pad release. Each later row
    // releases the pad once, and the third shows that a second release leads back to "World".
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.system);
        if (!first) {
            EXPECT_TRUE(m_rig.Release(KZ::VR::ButtonPad));
        }
        first = false;
        m_rig.tool->Update(0.016f);
        EXPECT_EQ(m_scene->GetCoordinateSystem(), row.system);
        EXPECT_NEAR(m_scene->GetReading().x, row.reading.x, 1e-4f);
        EXPECT_NEAR(m_scene->GetReading().y, row.reading.y, 1e-4f);
        EXPECT_NEAR(m_scene->GetReading().z, row.reading.z, 1e-4f);
    }
    // The last row left the tool in "World", so the text carries the scene values, with two
    // decimals for each axis.
    EXPECT_EQ(m_scene->DisplayLines(),
              (std::vector<std::string>{"CoordSys: <c#a0a010ff>World / m</c>",
                                        "<c#a0a010ff>2.50</c><n><c#a0a010ff>1.25</c><n><c#a0a010ff>-0.13</c>"}));
}

TEST_F(CoordinateToolTest, TheDisplayIsRedrawnOnlyWhenItsTextChangesAndKeepsItWithoutAProject) {
    m_rig.hand->TipAt(glm::vec3(0.5f, 1.0f, 0.0f));
    m_rig.tool->Update(0.016f);
    // A move below the readout's two decimals draws nothing new.
    m_rig.hand->TipAt(glm::vec3(0.501f, 1.0f, 0.0f));
    // 0.501 is written as "0.50", the text already shown, so the log must stay at one entry.
    m_rig.tool->Update(0.016f);
    m_rig.hand->TipAt(glm::vec3(0.75f, 1.0f, 0.0f));
    m_rig.tool->Update(0.016f);
    // The project goes away before a large move, so a redraw with the new position would show up
    // as a third entry in the log.
    m_hasProject = false;
    m_rig.hand->TipAt(glm::vec3(3.0f, 1.0f, 0.0f));
    m_rig.tool->Update(0.016f);
    EXPECT_EQ(m_drawn, (std::vector<std::string>{"<c#a0a010ff>0.50</c><n><c#a0a010ff>1.00</c><n><c#a0a010ff>0.00</c>",
                                                 "<c#a0a010ff>0.75</c><n><c#a0a010ff>1.00</c><n><c#a0a010ff>0.00</c>"}));
    ASSERT_EQ(m_scene->GetDisplay().GetShown().size(), 2u);
    EXPECT_EQ(m_scene->GetDisplay().GetShown()[1].text, m_drawn.back());
}

}  // namespace
