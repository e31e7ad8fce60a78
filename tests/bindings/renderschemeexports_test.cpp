// The render-scheme exports without a window: render lookups by index (the slice render is the
// fourth), the current index set without applying, parameter status flags chosen by GL type
// code, palette switching by name and the argument checks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "volume/renderschemes/renderfixtures.h"
#include "hostfixture.h"
#include "rendering/kzshader/kzshader.h"

namespace {

using Render = RenderSchemes::Render;

class RenderSchemeExportsTest : public ExportHost {
protected:
    void SetUp() override {
        ExportHost::SetUp();
        m_savedPalettes = RenderSchemes::GetPalettes();
        m_savedOldPalettes = RenderSchemes::GetOldPalettes();
        RenderSchemes::GetPalettes() = {{"amber", nullptr}, {"blue", nullptr}, {"cyan", nullptr}};
        RenderSchemes::GetOldPalettes() = {{0, "amber"}, {1, "blue"}, {2, "cyan"}};
        m_schemes = CSharp_new_RenderSchemes();
    }
    void TearDown() override {
        CSharp_delete_RenderSchemes(m_schemes);
        RenderSchemes::GetPalettes() = m_savedPalettes;
        RenderSchemes::GetOldPalettes() = m_savedOldPalettes;
        ExportHost::TearDown();
    }
    std::string Name(void* render) { return Text(CSharp_RenderSchemes_Render_GetName(render)); }

    QvTest::GlobalRenders m_renders{QvTest::RendersFrom(R"(
        <render name="Emission"><option name="EMISSION" text="Glow" defines="EMISSION"/>
            <option name="SHADE" hideif="EMISSION" addDivider="true"/>
            <option_rule condition="EMISSION"><inactive name="SHADE"/></option_rule>
            <parameter type="float" name="Gain" uniform="u_gain"/>
            <parameter type="float" name="Other" uniform="u_other"/>
            <parameter type="vec2" name="Window" uniform="u_gain" default="0 1"/></render>
        <render name="Maximum"/><render name="Minimum"/><render name="Slice"/><render name="Iso"/>)")};
    RenderSchemes::PaletteMap m_savedPalettes;
    RenderSchemes::OldPaletteMap m_savedOldPalettes;
    void* m_schemes = nullptr;
};

TEST_F(RenderSchemeExportsTest, RendersAreLookedUpByIndexAndTheSliceRenderIsTheFourth) {
    ASSERT_EQ(CSharp_RenderSchemes_GetRenderCount(m_schemes), 5);
    const std::vector<std::string> names{"Emission", "Maximum", "Minimum", "Slice", "Iso"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Name(CSharp_RenderSchemes_GetRender(m_schemes, i)), names[size_t(i)]);
    EXPECT_EQ(CSharp_RenderSchemes_GetSliceRender(m_schemes), CSharp_RenderSchemes_GetRender(m_schemes, 3));
    // An index outside the list answers null, never an address past it.
    EXPECT_EQ(CSharp_RenderSchemes_GetRender(m_schemes, 5), nullptr);
    EXPECT_EQ(CSharp_RenderSchemes_GetRender(m_schemes, -1), nullptr);

    // Setting the index only moves the lookup: the render is not activated.
    EXPECT_EQ(CSharp_RenderSchemes_GetCurrentRenderID(m_schemes), 0);
    const int variant = CSharp_RenderSchemes_Render_GetActiveVariant(CSharp_RenderSchemes_GetRender(m_schemes, 2));
    CSharp_RenderSchemes_SetCurrentRenderID(m_schemes, 2);
    EXPECT_EQ(CSharp_RenderSchemes_GetCurrentRender(m_schemes), CSharp_RenderSchemes_GetRender(m_schemes, 2));
    EXPECT_EQ(CSharp_RenderSchemes_Render_GetActiveVariant(CSharp_RenderSchemes_GetCurrentRender(m_schemes)), variant);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(RenderSchemeExportsTest, StatusFlagsFollowTheTypeCodeAndTheUniformName) {
    void* render = CSharp_RenderSchemes_GetRender(m_schemes, 0);
    Render& r = *static_cast<Render*>(render);
    auto flags = [&r]() {
        return std::vector<bool>{r.GetFloatVect()[0].status, r.GetFloatVect()[1].status, r.GetVect2()[0].status};
    };
    struct Case {
        unsigned code;
        const char* uniform;
        std::vector<bool> flags;
    };
    const Case cases[] = {
        {5126, "u_gain", {true, false, false}},   // float: the float list only
        {35664, "u_gain", {false, false, true}},  // vec2
        {35665, "u_gain", {false, false, false}},  // vec3: no such parameter
        {5124, "u_gain", {false, false, false}},  // int: no list
        {5126, "u_none", {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.uniform);
        auto type = static_cast<KZ::Shader::KZ_TYPE>(c.code);
        CSharp_RenderSchemes_Render_SetParametersStatusIfName(render, const_cast<char*>(c.uniform), &type);
        EXPECT_EQ(flags(), c.flags);
        CSharp_RenderSchemes_Render_ResetParametersStatus(render);
        EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
    }
    // A render without parameters: nothing to mark or clear.
    CSharp_RenderSchemes_Render_ResetParametersStatus(CSharp_RenderSchemes_GetRender(m_schemes, 1));
    EXPECT_TRUE(TakeReports().empty());

    auto type = KZ::Shader::KZ_FLOAT;
    CSharp_RenderSchemes_Render_SetParametersStatusIfName(render, nullptr, &type);
    CSharp_RenderSchemes_Render_SetParametersStatusIfName(render, const_cast<char*>("u_gain"), nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "null string");
    EXPECT_EQ(reports[1].message, "Attempt to dereference null KZ::Shader::KZ_TYPE");
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
}

TEST_F(RenderSchemeExportsTest, PalettesSwitchByNameInTheTablesOrder) {
    std::string unknown = "no such palette", known = "blue";
    EXPECT_FALSE(CSharp_RenderSchemes_HasPalette(m_schemes, &unknown));
    EXPECT_TRUE(CSharp_RenderSchemes_HasPalette(m_schemes, &known));
    // Without a palette chosen there is nothing to step from.
    CSharp_RenderSchemes_NextPalette(m_schemes);
    EXPECT_EQ(Text(CSharp_RenderSchemes_GetCurrentPaletteID(m_schemes)), "");
    static_cast<RenderSchemes*>(m_schemes)->SetCurrentPalette(std::string("blue"));
    const char* expected[] = {"amber", "cyan", "blue"};
    for (const char* name : expected) {
        CSharp_RenderSchemes_PreviousePalette(m_schemes);
        EXPECT_EQ(Text(CSharp_RenderSchemes_GetCurrentPaletteID(m_schemes)), name);
    }
    CSharp_RenderSchemes_NextPalette(m_schemes);
    EXPECT_EQ(Text(CSharp_RenderSchemes_GetCurrentPaletteID(m_schemes)), "cyan");
    EXPECT_EQ(CSharp_RenderSchemes_GetCurrentPaletteIDint(m_schemes), 2);
    // The process-wide tables are the engine's own.
    EXPECT_EQ(CSharp_GetPalettes(), &RenderSchemes::GetPalettes());
    EXPECT_EQ(CSharp_GetOldPalettes(), &RenderSchemes::GetOldPalettes());
    EXPECT_EQ(CSharp_GetPaletteRaster(), &RenderSchemes::GetPaletteRaster());
    EXPECT_TRUE(TakeReports().empty());

    EXPECT_FALSE(CSharp_RenderSchemes_HasPalette(m_schemes, nullptr));
    CSharp_RenderSchemes_OpenSchemeFile(nullptr);
    // Palette switches upload textures: never off the frame thread.
    CSharp_RenderSchemes_SetCurrentPalette__SWIG_1(m_schemes, 0);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "std::string & type is null");
    EXPECT_EQ(reports[1].message, "null string");
    EXPECT_NE(reports[2].message.find("RenderSchemes_SetCurrentPalette"), std::string::npos) << reports[2].message;
    EXPECT_EQ(Text(CSharp_RenderSchemes_GetCurrentPaletteID(m_schemes)), "cyan");
}

// A render's options and parameter lists are handles of the render's own lists; the option,
// rule and variant records read and write their fields in place, setters copy the host's
// values, and a null list is reported with the record or render unchanged.
TEST_F(RenderSchemeExportsTest, OptionsRulesAndVariantsCrossAsTheRendersOwnRecords) {
    void* emission = CSharp_RenderSchemes_GetRender(m_schemes, 0);
    Render& render = *static_cast<Render*>(emission);
    EXPECT_EQ(CSharp_RenderSchemes_Render_GetOptions(emission), &render.GetOptions());
    EXPECT_EQ(CSharp_RenderSchemes_Render_GetFloatVect(emission), &render.GetFloatVect());
    EXPECT_EQ(CSharp_RenderSchemes_Render_GetVect2(emission), &render.GetVect2());
    EXPECT_EQ(CSharp_RenderSchemes_Render_GetVect3(emission), &render.GetVect3());
    EXPECT_EQ(CSharp_RenderSchemes_Render_GetVect4(emission), &render.GetVect4());
    EXPECT_EQ(render.GetFloatVect().size(), 2u);
    EXPECT_EQ(render.GetVect2().size(), 1u);

    // Each option field reads what the scheme file gave and writes in place.
    void* shade = &render.GetOptions()[1];
    using Get = const char* (*)(void*);
    using Set = void (*)(void*, const char*);
    struct Field {
        const char* name;
        Get get;
        Set set;
        const char* stored;
    };
    const Field fields[] = {
        {"name", CSharp_RenderSchemes_Render_Option_name_get, CSharp_RenderSchemes_Render_Option_name_set, "SHADE"},
        {"text", CSharp_RenderSchemes_Render_Option_text_get, CSharp_RenderSchemes_Render_Option_text_set, ""},
        {"icon", CSharp_RenderSchemes_Render_Option_icon_get, CSharp_RenderSchemes_Render_Option_icon_set, ""},
        {"defines", CSharp_RenderSchemes_Render_Option_defines_get, CSharp_RenderSchemes_Render_Option_defines_set, ""},
        {"hideif", CSharp_RenderSchemes_Render_Option_hideif_get, CSharp_RenderSchemes_Render_Option_hideif_set, "EMISSION"},
        {"addDivider", CSharp_RenderSchemes_Render_Option_addDivider_get,
         CSharp_RenderSchemes_Render_Option_addDivider_set, "true"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(Text(field.get(shade)), field.stored);
        field.set(shade, "written");
        EXPECT_EQ(Text(field.get(shade)), "written");
    }
    EXPECT_EQ(render.GetOptions()[1].hideif, "written");
    EXPECT_TRUE(TakeReports().empty());

    // A rule's lists are its own; a set copies the host's list.
    void* rule = CSharp_new_RenderSchemes_Render_Rule();
    CSharp_RenderSchemes_Render_Rule_condition_set(rule, "EMISSION");
    std::vector<std::string> hosts{"SHADE", "GLOW"};
    CSharp_RenderSchemes_Render_Rule_deactivated_set(rule, &hosts);
    hosts.clear();
    auto* deactivated = static_cast<std::vector<std::string>*>(CSharp_RenderSchemes_Render_Rule_deactivated_get(rule));
    EXPECT_EQ(deactivated, &static_cast<Render::Rule*>(rule)->deactivated);
    EXPECT_EQ(*deactivated, (std::vector<std::string>{"SHADE", "GLOW"}));
    EXPECT_TRUE(static_cast<std::vector<std::string>*>(CSharp_RenderSchemes_Render_Rule_activated_get(rule))->empty());

    // The render takes the host's options and rules as copies.
    std::vector<Render::Option> options(1);
    options[0].name = "ONLY";
    std::map<std::string, Render::Rule> rules{{"ONLY", *static_cast<Render::Rule*>(rule)}};
    CSharp_RenderSchemes_Render_SetOptionsAndRules(emission, &options, &rules);
    options[0].name = "changed";
    ASSERT_EQ(render.GetOptions().size(), 1u);
    EXPECT_EQ(render.GetOptions()[0].name, "ONLY");
    EXPECT_EQ(render.GetRules().at("ONLY").deactivated, (std::vector<std::string>{"SHADE", "GLOW"}));

    void* variant = CSharp_new_RenderSchemes_Render_Variant();
    auto& variantOptions = static_cast<Render::Variant*>(variant)->options;
    EXPECT_EQ(CSharp_RenderSchemes_Render_Variant_options_get(variant), &variantOptions);
    EXPECT_EQ(CSharp_RenderSchemes_Render_Variant_shader_get(variant), &static_cast<Render::Variant*>(variant)->shader);
    std::map<std::string, Render::Option> chosen{{"ONLY", options[0]}};
    CSharp_RenderSchemes_Render_Variant_options_set(variant, &chosen);
    chosen.clear();
    EXPECT_EQ(variantOptions.size(), 1u);
    EXPECT_TRUE(TakeReports().empty());

    // Null lists: reported, nothing changed.
    CSharp_RenderSchemes_Render_Rule_deactivated_set(rule, nullptr);
    CSharp_RenderSchemes_Render_Rule_activated_set(rule, nullptr);
    CSharp_RenderSchemes_Render_Variant_options_set(variant, nullptr);
    CSharp_RenderSchemes_Render_Variant_shader_set(variant, nullptr);
    CSharp_RenderSchemes_Render_SetOptionsAndRules(emission, nullptr, &rules);
    CSharp_RenderSchemes_Render_SetOptionsAndRules(emission, &options, nullptr);
    CSharp_RenderSchemes_Render_ToggleIntensityByChannel(emission, 0, 0, nullptr);
    // Recompiling programs needs the frame thread.
    CSharp_RenderSchemes_Render_Reload(emission, &options);
    const auto reports = TakeReports();
    const std::vector<std::string> expected{
        "Attempt to dereference null std::vector< std::string >",
        "Attempt to dereference null std::vector< std::string >",
        "Attempt to dereference null std::map< std::string,RenderSchemes::Render::Option >",
        "Attempt to dereference null KZ::Shader",
        "std::vector< RenderSchemes::Render::Option > const & type is null",
        "std::map< std::string,RenderSchemes::Render::Rule,std::less< std::string > > const & type is null",
        "Attempt to dereference null Core",
    };
    ASSERT_EQ(reports.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(reports[i].message, expected[i]) << i;
    EXPECT_NE(reports.back().message.find("RenderSchemes_Render_Reload"), std::string::npos) << reports.back().message;
    EXPECT_EQ(*deactivated, (std::vector<std::string>{"SHADE", "GLOW"}));
    EXPECT_EQ(variantOptions.size(), 1u);
    ASSERT_EQ(render.GetOptions().size(), 1u);
    EXPECT_EQ(render.GetOptions()[0].name, "ONLY");
    CSharp_delete_RenderSchemes_Render_Variant(variant);
    CSharp_delete_RenderSchemes_Render_Rule(rule);
}

}  // namespace
