/*
 * Parses the shipped scheme file as well as missing, empty and damaged documents, and compares the
 * renders that come out with fixed names, option lists and variant counts. Text read through
 * KZ::FileSystem goes to ParseSchemeText, then PlanVariants lists the option combinations, and the
 * shader file of each planned suffix is looked up. Log lines are checked through a recorder that
 * has to exist before the call that writes them.
 */
#include <gtest/gtest.h>

#include <set>

#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "renderfixtures.h"
#include "support/testsupport.h"

namespace {

using Render = RenderSchemes::Render;

// Gives an empty string both when the file cannot be opened and when it has no bytes, so one
// emptiness check covers missing and blank shader files.
std::string ReadResource(const std::string& path) {
    KZ::FileHandle file = KZ::FileSystem::OpenFile(path);
    std::string text;
    if (!file.Valid()) return text;
    // Sized before the read, because Read writes straight into the string's own buffer.
    text.resize(static_cast<size_t>(file.GetSize()));
    file.Read(text.data(), text.size());
    return text;
}

TEST(SchemeFile, ShippedFileServesTheNamesTheCodeUses) {
    std::vector<Render> renders;
    std::vector<Render::Option> globals;
    ASSERT_TRUE(RenderSchemes::ParseSchemeText(ReadResource("shaders/RenderSchemes.xml"), renders, globals));
    ASSERT_GE(renders.size(), 4u);  // the fourth is the slice render
    std::vector<std::string> names;
    for (const auto& g : globals) names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CUT_PLANE", "ROI"}));

    struct Expected {
        const char* name;
        size_t variants;
        std::vector<std::string> options;
    };
    // Each count follows from the render's own options plus the two global ones. Maximum Intensity
    // has 2 + 2 independent options, so 2^4 = 16 variants; Iso Surface has 1 + 2, so 8. Emission
    // Absorption has 4 + 2, which would give 64, but the improved model without emission is ruled
    // out, leaving three of the four states of that pair: 16 * 3 = 48.
    const Expected expected[] = {
        {"Emission Absorption", 48, {"COLORRGB", "EMISSION", "IMPROVED_EMISSION_MODEL", "COLORMAP"}},
        {"Maximum Intensity", 16, {"COLORRGB", "ZMAP"}},
        {"Iso Surface", 8, {"GRAD"}},
        {"Colour Map", 8, {"COLORMAP"}},
    };
    for (size_t i = 0; i < 4; ++i) {
        Render& render = renders[i];
        EXPECT_EQ(render.GetName(), expected[i].name);
        std::vector<std::string> options;
        for (const auto& o : render.GetOptions()) options.push_back(o.name);
        EXPECT_EQ(options, expected[i].options);
        const auto plans = render.PlanVariants(globals);
        EXPECT_EQ(plans.size(), expected[i].variants) << render.GetName();
        // Every variant's files ship.
        EXPECT_FALSE(ReadResource("shaders/DVR/" + render.GetVertexShader() + ".vs").empty());
        for (const auto& plan : plans)
            EXPECT_FALSE(ReadResource("shaders/DVR/" + render.GetFragmentShader() + plan.suffix + ".fs").empty())
                << plan.suffix;
        // Contrast and Intensity each exist in more than one type, so a parameter is identified by
        // its name together with the type asked for.
        for (const char* p : {"Contrast", "Intensity", "Intensity  Ch. 4"}) EXPECT_NE(render.FindFloatParameter(p), nullptr) << p;
        for (const char* p : {"Threshold", "Window"}) EXPECT_NE(render.GetVec2Parameter(p), nullptr) << p;
        EXPECT_NE(render.GetVec3Parameter("Intensity"), nullptr);
        for (const char* p : {"Contrast", "RGBA Threshold Low", "RGBA Threshold High", "RGBA Window Low", "RGBA Window High"})
            EXPECT_NE(render.GetVec4Parameter(p), nullptr) << p;
        // Defaults read in shader units: intensity 1 is stored as its logarithm.
        EXPECT_FLOAT_EQ(render.FindFloatParameter("Intensity")->value, 0.0f);
        // An exponent of 0 gives 1 in any base, so this holds whichever logarithm is used.
        EXPECT_FLOAT_EQ(render.FindFloatParameter("Intensity")->GetNativeValue(), 1.0f);
    }
    // The improved model needs emission.
    for (const auto& plan : renders[0].PlanVariants(globals))
        EXPECT_TRUE(!plan.options.count("IMPROVED_EMISSION_MODEL") || plan.options.count("EMISSION")) << plan.suffix;
}

TEST(SchemeFile, MissingOrEmptyDocumentsLoadNothing) {
    // The process-wide list may already hold renders, so the test compares its size before and
    // after instead of expecting it to be empty.
    const size_t before = RenderSchemes::GetRenders().size();
    QvTest::LogRecorder log;
    RenderSchemes::OpenSchemeFile("shaders/NoSuchSchemes.xml");
    EXPECT_TRUE(log.Contains("Missing file: shaders/NoSuchSchemes.xml"));
    EXPECT_TRUE(log.Contains("line:471"));
    std::vector<Render> renders;
    std::vector<Render::Option> globals;
    EXPECT_FALSE(RenderSchemes::ParseSchemeText("", renders, globals));
    EXPECT_TRUE(log.Contains("No root node in document!"));
    EXPECT_EQ(RenderSchemes::GetRenders().size(), before);
    // Damaged XML: what the parser delivers is read.
    EXPECT_TRUE(RenderSchemes::ParseSchemeText("<s><render name=\"a\"/><render name=", renders, globals));
    ASSERT_FALSE(renders.empty());
    EXPECT_EQ(renders[0].GetName(), "a");
}

TEST(SchemeFile, ARenderLogsItsNameAndEveryVariant) {
    QvTest::LogRecorder log;
    // The lines are written while RenderFrom parses and reloads the render, which is why the
    // recorder comes first. Without options there is one combination, the empty one, hence a
    // single variant.
    const Render render = QvTest::RenderFrom(R"(<render name="r" fshader="f" vshader="v"/>)");
    EXPECT_EQ(render.GetVariants().size(), 1u);
    const std::string text = log.Text();
    const size_t named = text.find("render: r"), compiling = text.find("Compiling v f"), variant = text.find("Variant ");
    EXPECT_NE(named, std::string::npos);
    EXPECT_LT(named, compiling);
    EXPECT_LT(compiling, variant);
}

}  // namespace
