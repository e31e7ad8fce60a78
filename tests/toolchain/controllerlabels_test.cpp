// The button labels: the constants file read into its keys, which offsets each controller
// kind uses, label states, the radial menu's direction labels, and what hides labels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "geometryrenderer/geometryrenderer.h"
#include "toolchain/controllerlabels.h"
#include "toolchain/toolchain.h"

namespace {

// The tests load this one constants text into a label set, then check the keys it yields and the
// billboards a draw leaves in the geometry. A rig stands in for the headset, the visibility
// settings and the text measuring, so a test changes a plain field and draws again without
// reloading. The strings come before the colours and some entries are short or stateless on
// purpose, since the checks depend on those cases.
const char* const k_constants = R"(<constants>
  <strings>
    <tool name="hammer">
      <string name="_trigger_str" state="2" value="Nail"/>
      <string name="_dial_str" state="2" value="Dial two"/>
      <string name="_trigger_str" value="Hit"/>
      <string name="_grip_str" state="" value="Teleport here"/>
      <string name="_menu_str" state="2" value="never: menu labels use state 0"/>
    </tool>
  </strings>
  <colors><vec4 name="font_color" value="200.7 100 50 255"/><vec4 name="bg_color" value="1 2"/></colors>
  <offsets>
    <device name="vive"><vec4 name="_trigger_offset" value="1 0 0 1"/></device>
    <device name="reverb_r"><vec4 name="_trigger_offset" value="0 2 0 1"/></device>
    <device name="win_r"><vec4 name="_trigger_offset" value="0 0 3 1"/></device>
    <device name="oculus_l"><vec4 name="_trigger_offset" value="4 0 0 1"/><vec4 name="_trigger_ref_offset" value="5 0 0 1"/></device>
    <component name="radialMenu"><vec4 name="_up_offset" value="0 0 7 1"/></component>
  </offsets>
</constants>)";

// The services capture this object's address, so a rig must stay where it was built and not be
// copied or moved. The labels are declared last and so are destroyed first, while the geometry and
// the fields their callbacks read still exist.
struct Rig {
    GeometryRenderer geometry{0};
    int kind = -1;
    std::string model;
    bool show = true;
    bool hideTeleport = false;
    std::set<std::string> measured;
    ControllerLabels labels;

    Rig() {
        ControllerLabelServices s;
        s.geometry = &geometry;
        s.show = [this] { return show; };
        s.hideTeleport = [this] { return hideTeleport; };
        // The hand argument is ignored, so both hands report the same kind and model. The fields
        // are read at each call, which lets a test switch controllers between draws.
        s.headset = [this](bool, int& k, std::string& m) {
            k = kind;
            m = model;
        };
        // With the radial menu reported as closed, its direction labels stay out of the counts the
        // tests check.
        s.radialVisible = [](bool) { return false; };
        s.measure = [this](const std::string& text, const glm::vec4& colour) {
            // Text and red channel are joined into one entry, so a test can tell which colour was
            // loaded when a text was measured; int() drops the fraction.
            measured.insert(text + "@" + std::to_string(int(colour.r)));
            return std::array<int32_t, 2>{static_cast<int32_t>(text.size() * 10), 20};
        };
        // The services go in before the text because loading already measures the strings: the
        // first test finds its entry in the measured set without drawing anything.
        labels.SetServices(s);
        labels.LoadConstantsText(k_constants);
    }
    // Label positions drawn for the controller and tool, in drawing order.
    std::vector<glm::vec3> Draw(const KZ::VR::IController& controller, const Toolchain& tool) {
        // Billboards from an earlier draw would otherwise be counted again, since the tests draw
        // several times with one rig.
        geometry.Clear(false);
        labels.DrawLabels(controller, &tool);
        std::vector<glm::vec3> at;
        for (const BillboardRecord& b : geometry.GetBillboards()) at.push_back(geometry.GetVertices()[size_t(b.vertexIndex)].position);
        return at;
    }
};

TEST(ControllerLabels, FileKeysStatesAndMeasuredExtents) {
    Rig rig;
    // A key is tool name, string name and state run together: "hammer" + "_trigger_str" + "2".
    EXPECT_EQ(rig.labels.GetText("hammer_trigger_str2"), "Nail");
    EXPECT_EQ(rig.labels.GetText("hammer_trigger_str0"), "Hit") << "no state is state 0";
    EXPECT_EQ(rig.labels.GetText("hammer_grip_str0"), "Teleport here") << "an empty state is state 0";
    EXPECT_EQ(rig.labels.GetConstant("bg_color"), glm::vec4(0.0f)) << "too few numbers: zero";
    // Offsets take the device or component name as prefix, whereas colours are found under their
    // bare name.
    EXPECT_EQ(rig.labels.GetConstant("oculus_l_trigger_ref_offset"), glm::vec4(5, 0, 0, 1));
    EXPECT_EQ(rig.labels.GetConstant("radialMenu_up_offset"), glm::vec4(0, 0, 7, 1));
    EXPECT_EQ(rig.labels.GetConstant("missing"), glm::vec4(0.0f));
    // Colours are read before strings whatever the file order, and measured truncated.
    EXPECT_TRUE(rig.measured.count("Nail@200"));
}

TEST(ControllerLabels, OffsetsByControllerKindAndHand) {
    const struct {
        int kind;
        const char* model;
        bool right;
        const char* key;
    } cases[] = {
        {-1, "", true, "vive_trigger_offset"},
        {0, "", false, "vive_trigger_offset"},
        {3, "", true, "vive_trigger_offset"},
        {1, "", false, "oculus_l_trigger_offset"},
        {2, "WindowsMR: 0x045E/0x066A/0/2", true, "reverb_r_trigger_offset"},
        {2, "WindowsMR: 0x045E/0x066A/0/1", false, "reverb_l_trigger_offset"},
        {2, "WindowsMR: 0x045E/0x065D/0/2", true, "win_r_trigger_offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Kinds -1, 0 and 3 share one set of offsets without a hand suffix; kind 2 is split
        // further by the model text, and the hand then adds _l or _r.
        EXPECT_EQ(ControllerLabels::OffsetKey(ControllerLabels::ControllerKind(c.kind, c.model), c.right, "_trigger", false), c.key);
    }
    // The radial menu's key carries no hand, even when the right one is passed; the last argument
    // inserts "_ref" before "_offset".
    EXPECT_EQ(ControllerLabels::OffsetKey("radialMenu", true, "_up", true), "radialMenu_up_ref_offset");
    EXPECT_EQ(ControllerLabels::LabelKey("t", "_dial", -3), "t_dial_str-3");

    // Drawn: the label sits at controller + orientation x offset.
    Rig rig;
    Toolchain tool(ToolDescription::Named("hammer"), true);
    KZ::VR::DesktopController hand("right");
    hand.SetRightHand(true);
    hand.SetPosition({10, 0, 0});
    rig.kind = 2;
    rig.model = "WindowsMR: 0x045E/0x066A/0/2";
    auto at = rig.Draw(hand, tool);
    // The grip has no offset in the constants, yet it is still drawn, because a missing constant
    // reads as zero. It comes first, so index 1 is the trigger.
    ASSERT_EQ(at.size(), 2u) << "grip and trigger have texts for state 0";
    // Controller at (10, 0, 0) plus the reverb_r offset (0, 2, 0), with the hand unturned.
    EXPECT_EQ(at[1], glm::vec3(10, 2, 0)) << "the reverb offset";
    rig.kind = 2;
    rig.model = "other";
    EXPECT_EQ(rig.Draw(hand, tool)[1], glm::vec3(10, 0, 3)) << "the plain mixed reality offset";
    // Label state 2: trigger and dial of state 2; menu and grip stay at state 0.
    tool.m_labelState = 2;
    // The three are "Teleport here", "Nail" and "Dial two"; the menu's only text is for state 2,
    // so it adds nothing.
    EXPECT_EQ(rig.Draw(hand, tool).size(), 3u);
    // The rig measures 10 pixels a character and 20 high, so four letters give 40 by 20, and the
    // anchor is half of that.
    EXPECT_EQ(rig.geometry.GetBillboards()[1].imageSize, glm::ivec2(40, 20)) << "the measured extent of \"Nail\"";
    EXPECT_EQ(rig.geometry.GetBillboards()[1].anchor, glm::ivec2(20, 10));
    // The billboard's longer side spans the texture's 40 pixels at 0.65 mm a pixel, not one
    // pixel's worth.
    const GeometryVertex& corner = rig.geometry.GetVertices()[size_t(rig.geometry.GetBillboards()[1].vertexIndex)];
    EXPECT_FLOAT_EQ(corner.size, 40 * 0.00065f);
    // Untinted: the texture's own colours show.
    EXPECT_EQ(std::vector<int>(corner.color, corner.color + 4), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(rig.geometry.GetLineIndices().size() / 2, 3u) << "a line to each button";
}

TEST(ControllerLabels, HiddenWhenUnwantedOrTeleportFilteredOrBroken) {
    Rig rig;
    Toolchain tool(ToolDescription::Named("hammer"), true);
    KZ::VR::DesktopController hand("right");
    hand.SetRightHand(true);
    rig.show = false;
    EXPECT_TRUE(rig.Draw(hand, tool).empty());
    rig.show = true;
    rig.hideTeleport = true;
    EXPECT_EQ(rig.Draw(hand, tool).size(), 1u) << "only \"Hit\"; the teleport label is hidden";
    ControllerLabels empty;
    // The text stops inside an open element, so parsing fails; this label set has no services
    // either.
    empty.LoadConstantsText("<constants><strings><tool name=\"hammer\">");
    EXPECT_EQ(empty.GetTextCount(), 0u) << "a broken file leaves no labels";
    EXPECT_FALSE(empty.LoadConstants("NoSuchConstants.xml"));
    rig.geometry.Clear(false);
    rig.labels.DrawLabels(hand, nullptr);
    EXPECT_TRUE(rig.geometry.GetBillboards().empty()) << "no tool, no labels";
}

}  // namespace
