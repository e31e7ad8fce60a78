// The label tool over a real label manager: the eight sizes of the dial, placing the current
// label at the tip at its size over the project's scale, and the grip's delete of the nearest
// placed label within reach (a release out of reach removes nothing and still pulses).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolchain/components/toolhand.h"
#include "configsettings/configmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "support/testsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/labeltool/labeltoollogic.h"
#include "toolchain/components/labeltool/labeltoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

using QvTest::ToolHand;

// The list names the three components that the tests rely on: the logic under test, a scene and
// the devices that bring in the hand.
const char* const k_list = R"(<tools>
  <tool name="LabelTool"><component class="LabelToolLogic"/>
    <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

// Builds a string record as the label store reads it: a 4-byte length in the machine's byte order,
// then the characters without a terminator. "Axon" gives 8 bytes.
std::string StringBytes(const std::string& text) {
    const int32_t n = int32_t(text.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + text;
}

// Step 0 is the largest size and each step takes off 0.00025, so step 5 is 0.002 - 5 x 0.00025 =
// 0.00075 and step 7 is the smallest, 0.00025.
TEST(LabelToolSizes, EightStepsFrom0_00025To0_002) {
    const float expected[8] = {0.002f, 0.00175f, 0.0015f, 0.00125f, 0.001f, 0.00075f, 0.0005f, 0.00025f};
    for (int step = 0; step < 8; ++step) EXPECT_FLOAT_EQ(LabelToolLogic::SizeOfStep(step), expected[step]) << step;
}

// Puts a real label manager over a scratch database with two labels and loads the tool through the
// harness. The services return null while m_hasProject is false, which lets a test take the
// project away without destroying anything.
class LabelToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetBoolVariable("demoMode", false);
        m_db.SetPath((m_dir / "db").wstring());
        ASSERT_TRUE(m_db.Open({true, true}) && m_db.AddDirectory("default"));
        // The records have to be stored before InjectDB, which fills the catalogue from them; the
        // size check below makes sure that both were understood.
        ASSERT_TRUE(m_db.Put("default::labels:: 1", StringBytes("Nucleus")));
        ASSERT_TRUE(m_db.Put("default::labels:: 2", StringBytes("Axon")));
        m_labels.InjectDB(m_db, nullptr);
        ASSERT_EQ(m_labels.GetLabels().size(), 2u);
        auto services = std::make_shared<LabelToolServices>();
        services->labels = [this] { return m_hasProject ? &m_labels : nullptr; };
        services->transformation = [this] { return m_hasProject ? &m_transformation : nullptr; };
        // The tool works with tips in scene space and the manager with project positions, so a tip
        // at 0.6 ends up at 0.3.
        m_harness.context.worldToProject = [this](const glm::vec3& scene, glm::vec3& project) {
            project = m_transformation.WorldToProject(scene);
            return true;
        };
        ASSERT_TRUE(m_harness.Load(k_list, "LabelTool", [&](ComponentRegistry& r) { RegisterLabelTool(r, services); }));
        m_tool = m_harness.tool;
        m_logic = m_tool->GetComponent<LabelToolLogic>();
        ASSERT_TRUE(m_logic);
    }
    void Press(int button) { m_harness.Press(button); }
    void Release(int button) { m_harness.Release(button); }
    // The tip is moved first, because press and release act where the hand stands at that moment.
    void ClickAt(const glm::vec3& tip) {
        m_hand->TipAt(tip);
        Press(KZ::VR::ButtonTrigger);
        Release(KZ::VR::ButtonTrigger);
    }

    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    LabelManager m_labels;
    // Scene = 2 x project.
    FixedTransformation m_transformation{{glm::vec3(-1), glm::vec3(1)}, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), 2.0f};
    bool m_hasProject = true;
    QvTest::ToolHarness m_harness;
    ToolchainPtr m_tool;
    // Initialised from the harness, so it has to be declared after it.
    std::shared_ptr<ToolHand> m_hand = m_harness.hand;
    LabelToolLogic* m_logic = nullptr;
};

TEST_F(LabelToolTest, PlacesTheCurrentLabelAndDeletesTheNearestWithinReach) {
    EXPECT_FLOAT_EQ(m_logic->GetLabelSize(), 0.00075f);  // three steps before the dial turns
    ClickAt({0.2f, 0, 0});
    m_logic->NextLabel();
    ClickAt({0.6f, 0, 0});
    ASSERT_EQ(m_labels.GetInstances().size(), 2u);
    EXPECT_EQ(m_labels.GetInstances()[0].text, "Nucleus");
    EXPECT_EQ(m_labels.GetInstances()[1].text, "Axon");
    EXPECT_LT(glm::distance(m_labels.GetInstances()[1].position, glm::vec3(0.3f, 0, 0)), 1e-6f);
    const float u = m_transformation.GetUnitFactor();
    // The size is divided by the project's scale over the unit factor, so that the label keeps its
    // size in the scene however the project is scaled.
    EXPECT_FLOAT_EQ(m_labels.GetInstances()[0].scale, 0.00075f / (2.0f / u));
    // Wrapping through the catalogue.
    m_logic->NextLabel();
    // The catalogue has two labels, so the second NextLabel goes from index 1 back to 0.
    EXPECT_EQ(m_logic->GetLabelIndex(), 0);

    Press(KZ::VR::ButtonGrip);
    // The grip press alone is not enough here: an update follows before the delete mode is
    // checked.
    m_logic->Update(0.01f);
    ASSERT_TRUE(m_logic->IsDeleteMode());
    struct Row {
        glm::vec3 tip;
        size_t left;
    } rows[] = {{{1.5f, 1.5f, 0}, 2}, {{0.65f, 0.05f, 0}, 1}, {{0.65f, 0.05f, 0}, 1}, {{0.25f, 0, 0.02f}, 0}};
    for (const Row& r : rows) {
        m_hand->pulses.clear();
        ClickAt(r.tip);
        EXPECT_EQ(m_labels.GetInstances().size(), r.left) << r.tip.x;
        EXPECT_EQ(m_hand->pulses.size(), 1u);
    }
    // A grip release that never arrives ends the delete mode on the next update.
    m_hand->SetButton(KZ::VR::ButtonGrip, 0);
    m_logic->Update(0.01f);
    EXPECT_FALSE(m_logic->IsDeleteMode());
}

// The label manager still exists, but the services return null for it and for the transformation;
// the click has to pass without using either.
TEST_F(LabelToolTest, WithoutAProjectNothingIsPlaced) {
    m_hasProject = false;
    ClickAt({0.2f, 0, 0});
    m_hasProject = true;
    EXPECT_TRUE(m_labels.GetInstances().empty());
}

}  // namespace
