// An engine started for pictures only (the headless commands): no capture or
// post-processing target and no render program until a picture needs them, and the picture
// it then takes is whole.
#include <gtest/gtest.h>

#include <cstdlib>

#include "configsettings/configmanager.h"
#include "application/core/executiondriver.h"
#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzfbo/kzfbo.h"
#include "application/frame/qvapplication.h"

namespace {

size_t LinkedRenderPrograms() {
    size_t linked = 0;
    for (const auto& render : RenderSchemes::GetRenders())
        for (const auto& variant : render.GetVariants()) linked += variant.shader.IsLinked() ? 1 : 0;
    return linked;
}

TEST(PictureOnlyStart, TargetsAndRenderProgramsWaitForThePicture) {
    ConfigManager::SetIntVariable("skyboxID", -1);
    ConfigManager::SaveConfig();
    ExecutionDriver driver;
    qvApplication& app = *driver.GetApp();
    app.SetIPCAddress("");
    app.SetPictureOnly(true);
    ASSERT_EQ(driver.Initialize(false), 0);
    EXPECT_EQ(app.GetCaptureTarget(), nullptr);
    EXPECT_EQ(app.GetPostProcessingTarget(), nullptr);
    ASSERT_FALSE(RenderSchemes::GetRenders().empty());
    EXPECT_EQ(LinkedRenderPrograms(), 0u);

    const Raster picture = app.OffScreenRender(glm::ivec2(64, 48), false, 40.0f);
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.GetSize(), glm::ivec3(64, 48, 1));
    ASSERT_NE(app.GetCaptureTarget(), nullptr);
    int width = 0, height = 0;
    app.GetCaptureTarget()->GetSize(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    // A render asked for its program builds that one only.
    RenderSchemes::Render& first = RenderSchemes::GetRenders().front();
    EXPECT_TRUE(first.GetShader().IsLinked());
    EXPECT_EQ(LinkedRenderPrograms(), 1u);
}

// A host that can only reach the engine through its exports asks for the same start with
// QVISTOR_PICTURE_ONLY=1 before it starts the engine; any other value, or none, is the full start.
TEST(PictureOnlyStart, TheEnvironmentAsksForItBeforeTheEngineStarts) {
    struct Case {
        const char* value;
        bool pictureOnly;
    };
    for (const Case& c : {Case{"1", true}, Case{nullptr, false}, Case{"0", false}, Case{"yes", false}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("QVISTOR_PICTURE_ONLY", c.value, 1);
        else
            unsetenv("QVISTOR_PICTURE_ONLY");
        {
            ExecutionDriver driver;
            qvApplication& app = *driver.GetApp();
            app.SetIPCAddress("");
            ASSERT_EQ(driver.Initialize(false), 0);
            EXPECT_EQ(app.GetPictureOnly(), c.pictureOnly);
            EXPECT_EQ(app.GetCaptureTarget() == nullptr, c.pictureOnly);
            EXPECT_EQ(app.GetPostProcessingTarget() == nullptr, c.pictureOnly);
            // Either way the picture is whole.
            const Raster picture = app.OffScreenRender(glm::ivec2(32, 24), false, 40.0f);
            ASSERT_TRUE(picture.Valid());
            EXPECT_EQ(picture.GetSize(), glm::ivec3(32, 24, 1));
        }
        unsetenv("QVISTOR_PICTURE_ONLY");
    }
}

}  // namespace
