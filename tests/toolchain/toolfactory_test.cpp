// The tool list read into its four maps, the typed component parameters, and lists that are
// missing, broken or name classes we do not have.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <glm/gtc/quaternion.hpp>

#include "support/testsupport.h"
#include "toolchain/componentparameter.h"
#include "toolchain/componentregistry.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/toolfactory.h"
#include "toolchain/toollogic.h"

namespace {

// Feeds tool lists and component elements written as XML text to the readers and checks what comes
// out. The factory tests share this list. Their fixture fills a component registry and hands it to
// the factory before any load, and the lookups by name and hand then show what was built. The
// parameter tests go lower, reading single elements without a factory. The last test gives a
// hand-built tool one component element and follows it to the chosen model file and the poses of
// its moving parts.
const char* const k_factoryList = R"(<tools>
  <tool name="b" order="2" displayName="Bee" icon="b.pvr" voiceCmd="bee"><description text="first b"/>
    <component class="DefaultToolScene"/><component class="DefaultToolDevices"/>
  </tool>
  <premium_tool name="a" displayName="A">
    <component class="CutPlane" inputmode="Queue" priority="4"/>
    <component class="TransformationTool" inputmode="queue" priority="-3"/>
    <component class="NoSuchClass"/>
    <component class="DefaultToolDevices"/>
  </premium_tool>
  <tool name="ToolSelector" order="-1"><component class="DefaultToolScene"/></tool>
  <other name="c"/>
  <tool name="b" order="1" displayName="Bee2"><component class="DefaultToolScene"/></tool>
</tools>)";

// GoogleTest builds a new fixture for each test, so tools loaded by one test do not reach the
// next.
class ToolFactoryTest : public ::testing::Test {
protected:
    // The registry has to be filled and set before a list is loaded: components are made during
    // the load, and a factory without a registry makes tools that have none.
    void SetUp() override {
        m_registry.RegisterAll();
        m_factory.SetRegistry(&m_registry);
    }
    // Declared before the factory, so it is destroyed after it, and the pointer handed over in
    // SetUp stays valid for the factory's whole life.
    ComponentRegistry m_registry;
    ToolFactory m_factory;
};

// A repeated name replaces the whole tool and merges nothing. The first "b" has order 2 and a
// devices component, the second order 1 and none, so the checks expect order 1, "Bee2" and null
// devices.
TEST_F(ToolFactoryTest, FourMapsOfEveryToolTheLaterOfANameHolds) {
    ASSERT_TRUE(m_factory.LoadToolListText(k_factoryList));
    // "a" (no order: 0) after the selector (-1, never offered), before "b" (1, the later b).
    EXPECT_EQ(m_factory.GetUserToolNames(), (std::vector<std::string>{"a", "b"}));
    // The selector is looked up too: its order of -1 keeps it from the user's names, but not from
    // the maps.
    for (const std::string name : {"a", "b", "ToolSelector"}) {
        SCOPED_TRACE(name);
        const ToolchainPtr right = m_factory.FindTool(name), left = m_factory.FindLeftTool(name);
        const ToolchainPtr rightShown = m_factory.GetDisplayTool(name, 1), leftShown = m_factory.GetDisplayTool(name, 0);
        ASSERT_TRUE(right && left && rightShown && leftShown);
        // Four distinct objects, each of its hand.
        EXPECT_NE(right, rightShown);
        EXPECT_NE(left, leftShown);
        // The hands complete the proof of four objects: the inequalities part working from display
        // copies, and differing hands part right from left.
        EXPECT_EQ(right->m_hand, 1);
        EXPECT_EQ(rightShown->m_hand, 1);
        EXPECT_EQ(left->m_hand, 0);
        EXPECT_EQ(leftShown->m_hand, 0);
    }
    EXPECT_EQ(m_factory.FindTool("c"), nullptr) << "only tool and premium_tool elements are tools";
    const ToolchainPtr b = m_factory.FindTool("b");
    EXPECT_EQ(b->GetDescription().displayName, "Bee2");
    EXPECT_EQ(b->GetOrder(), 1);
    EXPECT_EQ(b->GetDevices(), nullptr) << "the later b has no devices component";
    // Display copies are ready to draw; working copies when first taken into a hand.
    EXPECT_FALSE(m_factory.GetDisplayTool("b", 0)->m_sceneNeedsInit);
    // Has to be read before GetRightTool, which sets up the scene of this same object and clears
    // the flag. FindTool only looks the tool up and leaves the flag alone.
    EXPECT_TRUE(b->m_sceneNeedsInit);
    EXPECT_EQ(m_factory.GetRightTool("b"), b);
    EXPECT_FALSE(b->m_sceneNeedsInit);

    const ToolchainPtr a = m_factory.FindLeftTool("a");
    ASSERT_NE(a->GetComponent<CutPlane>(), nullptr);
    EXPECT_EQ(a->GetComponent<CutPlane>()->m_inputMode, ToolComponent::k_always) << "\"Queue\" is not \"queue\"";
    EXPECT_EQ(a->GetComponent<CutPlane>()->m_priority, 4);
    EXPECT_EQ(a->GetComponent<TransformationTool>()->m_inputMode, ToolComponent::k_queue);
    EXPECT_EQ(a->GetComponent<TransformationTool>()->m_priority, -3);
    EXPECT_EQ(a->GetScene(), nullptr) << "the unknown class is left out; the tool stays";
    // Four component elements less the unknown one: CutPlane, TransformationTool and
    // DefaultToolDevices remain.
    EXPECT_EQ(a->GetOrderedComponents().size(), 3u);

    // Unknown names find nothing and add nothing.
    const size_t tools = m_factory.GetRightTools().size();
    // The count was taken before these lookups, so one that inserted an empty entry for a missing
    // name would show up as a larger map.
    EXPECT_EQ(m_factory.GetRightTool("nope"), nullptr);
    EXPECT_EQ(m_factory.GetDisplayTool("nope", 1), nullptr);
    EXPECT_EQ(m_factory.GetRightTools().size(), tools);
}

// A good list is loaded before each bad one. Finding no "a" afterwards then proves that the
// failure cleared the earlier tools, not merely that nothing was added.
TEST_F(ToolFactoryTest, MissingAndBrokenListsLeaveNoToolsAndSayWhy) {
    QvTest::ScratchHome home;
    ASSERT_TRUE(m_factory.LoadToolListText(k_factoryList));
    QvTest::LogRecorder log;
    EXPECT_FALSE(m_factory.LoadToolList("NoSuchToolchain.xml"));
    EXPECT_NE(log.Text().find("Missing file: NoSuchToolchain.xml"), std::string::npos);
    EXPECT_TRUE(m_factory.GetUserToolNames().empty());
    EXPECT_EQ(m_factory.FindTool("a"), nullptr);
    ASSERT_TRUE(m_factory.LoadToolListText(k_factoryList));
    // The tool element is never closed, so the end tag of tools does not match it and the parser
    // refuses the text.
    EXPECT_FALSE(m_factory.LoadToolListText("<tools><tool name=\"x\"></tools>"));
    EXPECT_EQ(m_factory.FindTool("a"), nullptr);
    EXPECT_NE(log.Text().find("does not parse"), std::string::npos);
    // A list read without a registry has tools without components, which draw nothing.
    ToolFactory bare;
    ASSERT_TRUE(bare.LoadToolListText(k_factoryList));
    EXPECT_TRUE(bare.FindTool("a")->GetComponents().empty());
    // The recorder gathers text from its creation on, so the message is looked for across the
    // loads since then and not in the last one alone.
    EXPECT_NE(log.Text().find("no component class \"NoSuchClass\""), std::string::npos);
}

// Builds the element through the document's own calls, so the value reaches the parser exactly as
// given. A null type leaves the attribute out, which differs from an empty one. A refused
// parameter comes back as a default Value, the V() of the table. The result is returned by value
// because the node dies with the local document.
ComponentParameter::Value Parse(const char* type, const char* value) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("parameter");
    node.append_attribute("name") = "p";
    if (type) node.append_attribute("type") = type;
    node.append_attribute("value") = value;
    ComponentParameterPtr parameter = ParseComponentParameter(node);
    return parameter ? parameter->value : ComponentParameter::Value();
}

TEST(ComponentParameters, NineTypesTheirTextsAndShortTexts) {
    using V = ComponentParameter::Value;
    glm::mat3 m3(1.0f);
    glm::mat4 m4(1.0f);
    // Index 3 is the fourth column, so 13, 14 and 15 at the end of the text must land in the
    // translation.
    m4[3] = glm::vec4(13, 14, 15, 1);
    glm::mat4 columns(1.0f);
    // glm indexes the column first: i = 4 writes 5 to columns[1][0], the top of the second column.
    // With sixteen different numbers, a reader that went row by row would fail here.
    for (int i = 0; i < 16; ++i) columns[i / 4][i % 4] = static_cast<float>(i + 1);
    // Numbers beyond those needed are dropped ("3 4 5" as vec2), while a word in a number's place
    // reads as 0 and still counts ("1 x 3 4"). With too few, the type's default stays, which is
    // the identity for quat and for the mat3 text of eight numbers. Quaternion texts give w first.
    const struct {
        const char* type;
        const char* text;
        V expected;
    } cases[] = {
        {"int", "42abc", V(int32_t(42))},
        {"int", "x", V(int32_t(0))},
        {"float", "1.5,", V(1.5f)},
        {"string", " as is ", V(std::string(" as is "))},
        {"vec2", "3 4 5", V(glm::vec2(3, 4))},
        {"vec3", "1, 2, 3", V(glm::vec3(1, 2, 3))},
        {"vec3", "1 2", V(glm::vec3(0))},  // too few numbers: the default stays
        {"vec4", "1 x 3 4", V(glm::vec4(1, 0, 3, 4))},
        {"quat", "1 0 0 0", V(glm::quat(1, 0, 0, 0))},
        {"quat", "0.5", V(glm::quat(1, 0, 0, 0))},
        {"mat3", "1 0 0 0 1 0 0 0", V(m3)},
        {"mat4", "1 0 0 0 0 1 0 0 0 0 1 0 13 14 15 1", V(m4)},
        {"mat4", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", V(columns)},
        {"Int", "4", V()},  // types compare exactly
        {"", "4", V()},
    };
    // The floats in the table are all exactly representable, so plain equality needs no tolerance.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " \"" + c.text + "\"");
        EXPECT_EQ(Parse(c.type, c.text), c.expected);
    }
}

// Has and Get answer different questions. An untyped parameter is remembered by name but has no
// value, so Has is true while Get gives the same empty object as for an absent name. Get alone
// cannot tell the two apart.
TEST(ComponentParameters, MapKeepsUnknownTypesAsPresentButEmpty) {
    pugi::xml_document doc;
    doc.load_string(R"(<c><parameter name="n" type="int" value="1"/><parameter name="n" type="int" value="2"/>
                        <parameter name="untyped" value="3"/><other name="x" type="int" value="4"/></c>)");
    const ComponentParameterMap map = ReadComponentParameters(doc.child("c"));
    EXPECT_EQ(map.Get("n").As<int32_t>(), 2) << "the later of a name holds";
    EXPECT_TRUE(map.Has("untyped"));
    // Compares addresses, not contents: Get must return a reference to the one shared empty value.
    EXPECT_EQ(&map.Get("untyped"), &ComponentParameterMap::Empty());
    // The element is named "other", so its valid name and type do not count.
    EXPECT_FALSE(map.Has("x"));
    EXPECT_EQ(&map.Get("x"), &ComponentParameterMap::Empty());
}

TEST(DefaultToolScene, ControllerModelAndMovingPartsFromTheList) {
    pugi::xml_document doc;
    doc.load_string(R"(<component><handlePrimary>
      <parameter name="viveModel" type="string" value="vive.bdae"/>
      <parameter name="oculusModelLeft" type="string" value="ol.bdae"/>
      <parameter name="oculusModelRight" type="string" value="or.bdae"/>
      <parameter name="windowsModelLeft" type="string" value="wl.bdae"/>
      <parameter name="windowsModelRight" type="string" value="wr.bdae"/>
      <parameter name="reverbModelLeft" type="string" value="rl.bdae"/>
      <parameter name="reverbModelRight" type="string" value="rr.bdae"/>
      <MovingParts>
        <part><parameter name="node" type="string" value="trigger"/><parameter name="input" type="string" value="buttonTrigger"/>
              <parameter name="transformType" type="string" value="rotate"/><parameter name="scale" type="float" value="0.3"/>
              <parameter name="axis" type="vec3" value="1 0 0"/></part>
        <part><parameter name="node" type="string" value="stick"/><parameter name="input" type="string" value="axis1"/>
              <parameter name="transformType" type="string" value="slide"/><parameter name="scale" type="float" value="2"/>
              <parameter name="axis_x" type="vec3" value="1 0 0"/><parameter name="axis_y" type="vec3" value="0 0 1"/></part>
        <part><parameter name="node" type="string" value="far"/><parameter name="input" type="string" value="axis7"/>
              <parameter name="scale" type="float" value="1"/><parameter name="axis" type="vec3" value="1 0 0"/></part>
        <part><parameter name="input" type="string" value="buttonNope"/></part>
      </MovingParts>
      <node_to_hide name="cable"/>
    </handlePrimary></component>)");
    Toolchain tool(ToolDescription::Named("t"), true);
    DefaultToolScene* scene = tool.AddComponent<DefaultToolScene>();
    scene->Init(doc.child("component"));
    // The lambda runs at once, and the reference keeps its returned array alive to the end of the
    // test. ChooseModel takes this array as an argument, so each pick below needs no controller.
    const auto& files = [&] {
        std::array<std::string, DefaultToolScene::ModelFileCount> f;
        for (int i = 0; i < DefaultToolScene::ModelFileCount; ++i) f[i] = scene->GetModelFile(DefaultToolScene::ModelFile(i));
        return f;
    }();
    // Kinds -1, 0 and 3 take the vive file whichever hand asks. Kind 1 chooses by hand alone. Kind
    // 2 also reads the model text: with 0x066A in it the reverb files are used, with 0x0000 the
    // windows ones.
    const struct {
        int kind;
        const char* model;
        bool right;
        const char* file;
    } picks[] = {{-1, "", true, "vive.bdae"},
                 {0, "", false, "vive.bdae"},
                 {1, "", false, "ol.bdae"},
                 {1, "", true, "or.bdae"},
                 {2, "WindowsMR: 0x045E/0x066A/0/2", true, "rr.bdae"},
                 {2, "WindowsMR: 0x045E/0x066A/0/1", false, "rl.bdae"},
                 {2, "WindowsMR: 0x045E/0x0000/0/1", false, "wl.bdae"},
                 {3, "", true, "vive.bdae"}};
    for (const auto& p : picks) EXPECT_EQ(DefaultToolScene::ChooseModel(files, p.kind, p.model, p.right), p.file);
    EXPECT_EQ(scene->GetNodesToHide(), std::vector<std::string>{"cable"});

    const auto& parts = scene->GetMovingParts();
    // Stops the test on a wrong count, since the parts are indexed up to 3 below. The part with
    // the unknown button name is kept and counted.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[3].inputKind, MovingPart::k_inputButton);
    EXPECT_EQ(parts[3].button, KZ::VR::ButtonMenu) << "an unknown button name is the menu button";
    // "axis1" reads the second entry. With scale 2 the stick moves 0.5 * 2 = 1 along x and -1 * 2
    // = -2 along z. "axis7" lies past the end of this list.
    const std::list<glm::vec2> axes = {{0.0f, 0.0f}, {0.5f, -1.0f}};
    // The trigger's state is the fifth entry; 3 counts as pressed.
    std::list<int> buttons = {0, 0, 0, 0, 3};
    // The pressed trigger turns its moving piece 0.3 rad about x; released it is back at rest exactly.
    const glm::mat4 pressed = parts[0].Pose(axes, buttons);
    // Column 1 of a turn about x is (0, cos, sin), here about 0.955 and 0.296. The sine's sign
    // also fixes the direction of the turn.
    EXPECT_NEAR(pressed[1][1], std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(pressed[1][2], std::sin(0.3f), 1e-6f);
    buttons.back() = 1;  // touched only
    EXPECT_EQ(parts[0].Pose(axes, buttons), parts[0].rest);
    // Axis 1 slides the stick by x along the first axis and y along the second, times the scale.
    EXPECT_EQ(glm::vec3(parts[1].Pose(axes, buttons)[3]), glm::vec3(1.0f, 0.0f, -2.0f));
    // An axis the controller does not have moves nothing.
    EXPECT_EQ(parts[2].Pose(axes, buttons), parts[2].rest);
}

}  // namespace
