#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/gltestsupport.h"

namespace {

using OnDemandRender = RenderSchemes::Render;

// Built on demand for the test's span only: the other tests build every variant at once.
class RenderProgramsOnDemandTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        OnDemandRender::SetBuildOnDemand(true);
        KZ::FileHandle file = KZ::FileSystem::OpenFile("shaders/RenderSchemes.xml");
        ASSERT_TRUE(file.Valid());
        ASSERT_TRUE(RenderSchemes::ParseSchemeText(file.ReadAll(), m_renders, m_globals));
    }
    void TearDown() override {
        OnDemandRender::SetBuildOnDemand(false);
        m_renders.clear();
        GLTest::TearDown();
    }

    static size_t LinkedVariants(const OnDemandRender& render) {
        size_t linked = 0;
        for (const auto& variant : render.GetVariants()) linked += variant.shader.IsLinked() ? 1 : 0;
        return linked;
    }

    std::vector<OnDemandRender> m_renders;
    std::vector<OnDemandRender::Option> m_globals;
};

TEST_F(RenderProgramsOnDemandTest, OnlyTheVariantsThatDrawAreBuilt) {
    for (OnDemandRender& render : m_renders) {
        render.Reload(m_globals);
        EXPECT_GT(render.GetVariants().size(), 1u) << render.GetName();
        EXPECT_EQ(LinkedVariants(render), 0u) << render.GetName();
    }
    OnDemandRender& mip = m_renders[1];
    ASSERT_EQ(mip.GetName(), "Maximum Intensity");
    // Activating a variant builds it and marks the parameters its program uses.
    mip.SetActiveVariant(0);
    EXPECT_TRUE(mip.GetShader().IsLinked());
    EXPECT_EQ(LinkedVariants(mip), 1u);
    EXPECT_TRUE(mip.GetVec2Parameter("Window")->status);
    EXPECT_FALSE(mip.GetVec3Parameter("Intensity")->status);
    // An option switched on moves to another variant, built then; the first stays built.
    mip.EnableOption("COLORRGB", true, true);
    EXPECT_TRUE(mip.GetShader().IsLinked());
    EXPECT_TRUE(mip.GetVec3Parameter("Intensity")->status);
    EXPECT_EQ(LinkedVariants(mip), 2u);
    mip.EnableOption("COLORRGB", false, true);
    EXPECT_EQ(LinkedVariants(mip), 2u);
    // The other renders were never drawn.
    for (size_t i = 0; i < m_renders.size(); ++i) {
        if (i == 1) continue;
        EXPECT_EQ(LinkedVariants(m_renders[i]), 0u) << m_renders[i].GetName();
    }
}

}  // namespace
