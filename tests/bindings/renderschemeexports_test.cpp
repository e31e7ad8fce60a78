// The render-scheme exports without a window: render lookups by index (the slice render is the
// fourth), the current index set without applying, parameter status flags chosen by GL type
// code, palette switching by name and the argument checks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../foundation/voxels/renderschemes/renderfixtures.h"
#include "hostfixture.h"
#include "kzframework/kzshader/kzshader.h"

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
        <render name="Emission"><parameter type="float" name="Gain" uniform="u_gain"/>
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

}  // namespace
