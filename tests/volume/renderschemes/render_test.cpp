/*
 * Builds Render objects from short XML texts and checks their parameters, variants and saved
 * values without drawing. Options span a list of variants in which an index works as a bit
 * pattern, and option rules strike combinations from that list. EnableOption then looks for the
 * variant matching the wanted set, so the enabled options follow from the active variant.
 * Parameters hold a stored value on the slider's scale and give a native one on request. Saved
 * values are keyed by uniform name, which two parameters may share.
 */
#include "volume/renderschemes/render.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>

#include "volume/renderschemes/intensitytogglelistener.h"
#include "renderfixtures.h"
#include "support/testsupport.h"

namespace {

using Render = RenderSchemes::Render;
using QvTest::RenderFrom;
using QvTest::VariantNames;

// A printf pattern: %s marks the place for option rules, so any other percent sign added here
// would have to be doubled.
const char* const k_twoOptions = R"(<render name="r" fshader="f" vshader="v">
  <option name="A" defines="A"/><option name="B" defines="B"/>%s</render>)";

Render TwoOptions(const std::string& rules = "") {
    char body[512];
    // snprintf cuts the text at 511 characters, which would leave broken XML. Rules passed in must
    // be short enough to fit with the pattern.
    std::snprintf(body, sizeof(body), k_twoOptions, rules.c_str());
    return RenderFrom(body);
}

TEST(RenderParameters, StoredAndNativeValuesFollowTheSliderScale) {
    struct Case {
        const char* attributes;
        float stored;
        float native;
    };
    // A log slider stores ln(0.5) = -0.693147. With a unit as well, exp(-5) = 0.006738 is added
    // first: ln(0.506738) = -0.679761. Going back, 0.5 / (1 - 0.006738) = 0.503392, so the native
    // value is not exactly the default. The first row also shows that a default above max is kept,
    // not clamped.
    const Case cases[] = {
        {R"(default="0.5" min="-5" max="0")", 0.5f, 0.5f},
        {R"(default="0.5" min="-5" max="0" logScale="true")", -0.693147f, 0.5f},
        {R"(default="0.5" min="-5" max="0" logScale="yes" unit="T")", -0.679761f, 0.503392f},
        {R"(default="2" min="0" max="1" logScale="1")", 0.693147f, 2.0f},
    };
    for (const auto& c : cases) {
        const Render render = RenderFrom(std::string(R"(<render name="r"><parameter type="float" name="p" uniform="u" )") +
                                         c.attributes + "/></render>");
        ASSERT_EQ(render.GetFloatVect().size(), 1u) << c.attributes;
        EXPECT_NEAR(render.GetFloatVect()[0].value, c.stored, 1e-5) << c.attributes;
        EXPECT_NEAR(render.GetFloatVect()[0].GetNativeValue(), c.native, 1e-5) << c.attributes;
    }
    // At the top of a log-and-unit slider the native value is 1, capped at exp(max) below 0.
    Render::FloatParameter p;
    p.logScale = p.unit = true;
    p.min = -5.0f;
    p.max = p.value = 0.0f;
    EXPECT_NEAR(p.GetNativeValue(), 1.0f, 1e-6);
    p.max = p.value = -1.0f;
    EXPECT_NEAR(p.GetNativeValue(), 0.367879f, 1e-6);
}

TEST(RenderParameters, KindsAreReadByTheirExactTypeName) {
    const Render render = RenderFrom(R"(<render name="r">
        <parameter type="Vec2" name="ignored" uniform="u" default="1 2"/>
        <parameter type="vec2" name="Window" uniform="u_w" min="0 0" max="1 1" default="0.25 0.75"/>
        <parameter type="vec4" name="c" uniform="u_c" default="1 2 3 4"/>
        <parameter name="untyped" uniform="u"/></render>)");
    // The entry typed "Vec2" and the one without a type are dropped; neither falls back to float.
    EXPECT_TRUE(render.GetFloatVect().empty());
    ASSERT_EQ(render.GetVect2().size(), 1u);
    EXPECT_EQ(render.GetVect2()[0].value, glm::vec2(0.25f, 0.75f));
    ASSERT_EQ(render.GetVect4().size(), 1u);
    EXPECT_EQ(render.GetVect4()[0].value, glm::vec4(1, 2, 3, 4));
    // Without an intensity parameter each of the four sliders reads -19, the value that also marks
    // a channel switched off.
    EXPECT_EQ(render.GetSliderValues(), glm::vec4(-19.0f));
}

TEST(RenderVariants, EnumerationCountsInBinaryWithTheFirstOptionLowest) {
    Render render = TwoOptions();
    EXPECT_EQ(VariantNames(render), (std::vector<std::string>{"", "A", "B", "A+B"}));
    const auto plans = render.PlanVariants({});
    ASSERT_EQ(plans.size(), 4u);
    // Index 3 is binary 11, both options on. The suffix names the later option first, unlike the
    // names above.
    EXPECT_EQ(plans[3].suffix, "-B-A");
    render.EnableOption("A", true, true);
    render.EnableOption("B", true, true);
    // A counts 1 and B counts 2, so both together select variant 3.
    EXPECT_EQ(render.GetActiveVariant(), 3);

    const Render withDefaults = RenderFrom(R"(<render name="r" fshader="f"><defaultDefines list="-X"/>
        <option name="A" defines="A"/></render>)");
    std::vector<std::string> suffixes;
    // The default defines lead each suffix, including that of the variant with no option on.
    for (const auto& plan : Render(withDefaults).PlanVariants({})) suffixes.push_back(plan.suffix);
    EXPECT_EQ(suffixes, (std::vector<std::string>{"-X", "-X-A"}));

    const Render withGlobals = QvTest::RendersFrom(R"(<global_option name="G1" defines="G1"/>
        <global_option name="G2" defines="G2"/><render name="r"><option name="A" defines="A"/></render>)")[0];
    // Global options take the bits above the render's own: A is 1, G1 is 2 and G2 is 4, so index 5
    // is A+G2. They multiply the variants yet are not listed among the render's options.
    EXPECT_EQ(VariantNames(withGlobals),
              (std::vector<std::string>{"", "A", "G1", "A+G1", "G2", "A+G2", "G1+G2", "A+G1+G2"}));
    EXPECT_EQ(withGlobals.GetOptions().size(), 1u);
}

TEST(RenderVariants, RulesDropCombinationsAndResolveConflicts) {
    // B forbids A: A on, then B with rules switches A off; without rules nothing matches.
    Render forbid = TwoOptions(R"(<option_rule condition="B"><inactive name="A"/></option_rule>)");
    EXPECT_EQ(VariantNames(forbid), (std::vector<std::string>{"", "A", "B"}));
    forbid.EnableOption("A", true, true);
    // Copied while A is on, so that both calls below start from the same state.
    Render withoutRules = forbid;
    forbid.EnableOption("B", true, true);
    EXPECT_EQ(forbid.GetEnabledOptionNames(), (std::vector<std::string>{"B"}));
    // The wanted set A+B has no variant, and with rules not applied the render stays on A.
    withoutRules.EnableOption("B", true, false);
    EXPECT_EQ(withoutRules.GetEnabledOptionNames(), (std::vector<std::string>{"A"}));

    // B needs A: enabling B alone finds no variant and ends with nothing enabled.
    Render need = TwoOptions(R"(<option_rule condition="B"><active name="A"/></option_rule>)");
    EXPECT_EQ(VariantNames(need), (std::vector<std::string>{"", "A", "A+B"}));
    need.EnableOption("B", true, true);
    EXPECT_TRUE(need.GetEnabledOptionNames().empty());

    // A repeated condition keeps only the later lists.
    const Render repeated = TwoOptions(R"(<option_rule condition="B"><inactive name="A"/></option_rule>
        <option_rule condition="B"><active name="A"/></option_rule>)");
    // Had both rules held, B would need and forbid A at once and only "" and "A" would remain.
    EXPECT_EQ(VariantNames(repeated), (std::vector<std::string>{"", "A", "A+B"}));

    // Rules that forbid each other end without looping.
    Render cycle = TwoOptions(R"(<option_rule condition="A"><inactive name="B"/></option_rule>
        <option_rule condition="B"><inactive name="A"/></option_rule>)");
    cycle.EnableOption("A", true, true);
    cycle.EnableOption("B", true, true);
    // The option asked for last wins: B's rule switches A off, and A's own rule no longer applies
    // once A is off.
    EXPECT_EQ(cycle.GetEnabledOptionNames(), (std::vector<std::string>{"B"}));
}

TEST(RenderVariants, OutOfRangeIndexWarnsAndChangesNothing) {
    Render render = TwoOptions();
    // Variant 2 is B alone, a state other than the initial one, so a refused index that reset the
    // render would be noticed.
    render.SetActiveVariant(2);
    QvTest::LogRecorder log;
    render.SetActiveVariant(4);
    EXPECT_TRUE(log.Contains("Attempt to set active variant to 4 ignored; only 4 variants exist for current shader."));
    EXPECT_EQ(render.GetActiveVariant(), 2);
    // Valid indices are 0 to 3; a negative one is refused just like one past the end.
    render.SetActiveVariant(-1);
    EXPECT_EQ(render.GetActiveVariant(), 2);
    // An option already in the requested state changes nothing.
    render.EnableOption("B", true, true);
    EXPECT_EQ(render.GetActiveVariant(), 2);
}

// "Intensity" and "Contrast" each exist in two kinds, so a lookup needs the kind as well as the
// name. The two spaces in "Intensity  Ch. 4" are part of that name, and the lookup below spells it
// the same way.
const char* const k_channels = R"(<render name="r">
  <parameter type="float" name="Contrast" uniform="u_contrast" default="1"/>
  <parameter type="float" name="Intensity" uniform="u_intensity" logScale="true" min="-5" max="3" default="1"/>
  <parameter type="float" name="Intensity  Ch. 4" uniform="u_intensity4" default="1"/>
  <parameter type="vec2" name="Threshold" uniform="u_threshold" default="0 1"/>
  <parameter type="vec2" name="Window" uniform="u_window" default="0 1"/>
  <parameter type="vec3" name="Intensity" uniform="u_intensityRGB" default="1 1 1"/>
  <parameter type="vec4" name="Contrast" uniform="u_contrastRGBA" default="1 1 1 1"/>
  <parameter type="vec4" name="RGBA Threshold Low" uniform="u_tl" default="0 0 0 0"/>
  <parameter type="vec4" name="RGBA Threshold High" uniform="u_th" default="1 1 1 1"/>
  <parameter type="vec4" name="RGBA Window Low" uniform="u_wl" default="0 0 0 0"/>
  <parameter type="vec4" name="RGBA Window High" uniform="u_wh" default="1 1 1 1"/>
  <option name="COLORRGB" defines="COLORRGB"/></render>)";

// Keeps the last parameter document a channel switch announced.
class SharedDocument : public IntensityToggleListener {
public:
    void OnIntensityToggled(const std::string& text) override { json = text; }
    std::string json;
};

TEST(RenderChannels, ThresholdsAndIntensityToggles) {
    Render render = RenderFrom(k_channels);
    const glm::vec2 threshold = render.GetNativeThreshold(0, false);
    // This is 1 / 65535: a low threshold of 0 comes back just above zero, while the high end stays
    // at 1.
    EXPECT_FLOAT_EQ(threshold.x, 1.5259022e-05f);
    EXPECT_FLOAT_EQ(threshold.y, 1.0f);
    // With two channels asked for, components 2 and 3 are 0 at both ends, even though the high
    // defaults are 1 for all four.
    const auto [low, high] = render.GetNativeThresholds(2);
    EXPECT_EQ(low[2], 0.0f);
    EXPECT_EQ(low[3], 0.0f);
    EXPECT_EQ(high[2], 0.0f);
    EXPECT_EQ(high[3], 0.0f);
    EXPECT_FLOAT_EQ(high[1], 1.0f);

    SharedDocument shared;
    render.SetSliderValue(0, 0.25f);
    // Switching off stores -19, well below the slider's minimum of -5. On this log scale that is
    // exp(-19), about 6e-9, so practically dark. Switching on again must bring back the earlier
    // 0.25 and not the default.
    render.ToggleIntensityByChannel(0, false, shared);
    EXPECT_EQ(render.FindFloatParameter("Intensity")->value, -19.0f);
    // The listener receives values as text under the uniform's name, not the parameter's.
    EXPECT_NE(shared.json.find("\"u_intensity\" : \"-19\""), std::string::npos) << shared.json;
    render.ToggleIntensityByChannel(0, true, shared);
    EXPECT_EQ(render.FindFloatParameter("Intensity")->value, 0.25f);
    // With channel colours on, channel 0 is the first component of the vector intensity.
    render.EnableOption("COLORRGB", true, true);
    render.ToggleIntensityByChannel(0, false, shared);
    EXPECT_EQ(render.GetVec3Parameter("Intensity")->value.x, -19.0f);
    // A vec3 has no fourth component, so channel 3 keeps its own float parameter even with channel
    // colours on.
    render.ToggleIntensityByChannel(3, false, shared);
    EXPECT_EQ(render.FindFloatParameter("Intensity  Ch. 4")->value, -19.0f);
}

TEST(RenderDocument, NumbersAndSharedUniforms) {
    // Six significant digits with trailing zeros dropped, moving to an exponent for very large or
    // small numbers.
    EXPECT_EQ(Render::FormatFloat(0.5f), "0.5");
    EXPECT_EQ(Render::FormatFloat(1234567.0f), "1.23457e+06");
    EXPECT_EQ(Render::FormatFloat(0.00001f), "1e-05");

    Render render = RenderFrom(R"(<render name="r">
        <parameter type="float" name="f" uniform="u" default="0.123456789"/>
        <parameter type="vec2" name="v" uniform="u" default="0.5 2"/>
        <parameter type="vec3" name="w" uniform="u_w" default="1 2 3"/></render>)");
    // The float and the vec2 share uniform "u", and the vec2's text is the one that remains. ToMap
    // writes five fixed decimals, while Serialize uses the short form.
    EXPECT_EQ(render.ToMap(), (std::map<std::string, std::string>{{"u", "0.50000 2.00000"}, {"u_w", "1.00000 2.00000 3.00000"}}));
    EXPECT_EQ(render.Serialize()["u"].asString(), "0.5 2");

    Json::Value sliders(Json::objectValue);
    sliders["u"] = "7 8";
    sliders["u_w"] = Json::Value(Json::arrayValue);  // not a value: ignored
    render.Deserialize(sliders);
    // The text "7 8" holds two numbers and goes to the vec2, leaving the float of the same uniform
    // alone. The single number 4.5 further down reaches the float.
    EXPECT_EQ(render.GetVect2()[0].value, glm::vec2(7, 8));
    EXPECT_FLOAT_EQ(render.GetFloatVect()[0].value, 0.123456789f);
    EXPECT_EQ(render.GetVect3()[0].value, glm::vec3(1, 2, 3));
    sliders = Json::Value(Json::objectValue);
    sliders["u"] = 4.5;  // a number is taken through its text
    render.Deserialize(sliders);
    EXPECT_FLOAT_EQ(render.GetFloatVect()[0].value, 4.5f);
}

}  // namespace
