// An open menu on the desktop stays in front of the volume: where the menu shows anything the
// window shows the menu over the room whatever volume lies behind, where it shows nothing the
// volume shows through; and a still view reads the scene's depth again when the menu opens or
// closes.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/itransformation.h"
#include "rendering/kzfbo/kzfbo.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(size_t i) const { return &rgba[i * 4]; }
};

// The back buffer of the frame just drawn, or the bound target.
Picture ReadBound(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

int Difference(const uint8_t* a, const uint8_t* b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
    return d;
}

class MenuCoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QvTest::MakeProject(m_dir.Path(), "cover", 1, 1));
        m_driver.SetDecorated();
        ASSERT_EQ(m_driver.Initialize(true), 0);
        m_driver.BringForeground();
        ConfigManager::SetBoolVariable("showBoundingBox", false);
        m_driver.Update();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(m_driver, (m_dir / "cover").string())));
        m_app = m_driver.GetApp();
        m_project = BaseProject::ToVoxelProject(m_app->GetCore().GetProject());
        ASSERT_NE(m_project, nullptr);
        ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(m_driver, (m_dir / "shot.png").string())));
        m_menus = m_app->GetCore().GetMenuStateMachine();
        ASSERT_NE(m_menus, nullptr);
        ASSERT_FALSE(m_menus->IsMenuOpen());
    }

    // A frame's picture, after a few frames for the view to settle.
    Picture Frame() {
        for (int i = 0; i < 3; ++i) m_driver.Update();
        m_driver.Update();
        const auto& size = m_app->GetScreenViewportSize();
        return ReadBound(size.m_framebufferWidth, size.m_framebufferHeight);
    }
    // Opens or closes the menu as the menu key does; an opening menu fades in for half a second.
    void ToggleMenu(bool open) {
        m_menus->OnMenuKey();
        ASSERT_EQ(m_menus->IsMenuOpen(), open);
        if (open) {
            m_driver.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
    }
    void MoveVolume(const glm::vec3& by) {
        ITransformation* placement = m_project->GetTransformation();
        placement->SetPosition(placement->GetPosition() + by);
    }

    QvTest::ScratchDir m_dir;
    ExecutionDriver m_driver;
    qvApplication* m_app = nullptr;
    VoxelProject* m_project = nullptr;
    MenuStateMachine* m_menus = nullptr;
};

TEST_F(MenuCoverTest, TheOpenMenuStaysInFrontOfTheVolumeWhichShowsThroughItsGaps) {
    const Picture volume = Frame();
    ToggleMenu(true);
    const Picture menuOverVolume = Frame();
    // The menu's own picture, texel for pixel over the window.
    VirtualDisplay* display = m_app->GetCore().GetVirtualDisplay();
    ASSERT_EQ(static_cast<MenuDisplay*>(display), m_menus->GetDisplay());
    KZ::RenderTarget* target = display->GetFrameBuffer(0);
    ASSERT_NE(target, nullptr);
    target->Bind();
    const Picture menu = ReadBound(volume.width, volume.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const glm::vec3 away(0.0f, 0.0f, 50.0f);
    MoveVolume(away);
    const Picture menuAlone = Frame();
    ToggleMenu(false);
    const Picture empty = Frame();
    MoveVolume(-away);

    // Pixels the volume changes, split by the menu's picture there: where the menu shows
    // anything (its panels are translucent) the volume stays behind it, so the pixel is the
    // same without the volume; elsewhere the volume shows.
    size_t covered = 0, behind = 0, gaps = 0, through = 0;
    for (size_t i = 0; i < size_t(volume.width) * size_t(volume.height); ++i) {
        if (Difference(volume.At(i), empty.At(i)) < 24) continue;
        if (menu.At(i)[3] > 0) {
            ++covered;
            if (Difference(menuOverVolume.At(i), menuAlone.At(i)) > 3) ++behind;
        } else {
            ++gaps;
            if (Difference(menuOverVolume.At(i), volume.At(i)) <= 3) ++through;
        }
    }
    ASSERT_GT(covered, 1000u) << "the menu hardly overlaps the volume";
    EXPECT_EQ(behind, 0u) << "of " << covered << " menu pixels over the volume";
    EXPECT_GE(through, gaps * 95 / 100) << "of " << gaps << " volume pixels in the menu's gaps";
}

TEST_F(MenuCoverTest, AStillViewReadsTheDepthAgainWhenTheMenuOpensOrCloses) {
    OctreeDriver& octree = m_project->GetOctree();
    for (int i = 0; i < 3; ++i) m_driver.Update();
    // Still: every frame skips the depth; opening and closing the menu each change it once.
    const auto unreadOver = [&](int frames) {
        const int64_t before = octree.GetUnreadDepthCount();
        for (int i = 0; i < frames; ++i) m_driver.Update();
        return octree.GetUnreadDepthCount() - before;
    };
    EXPECT_EQ(unreadOver(3), 3);
    ToggleMenu(true);  // one frame drawn while the menu fades in
    EXPECT_EQ(unreadOver(1), 0) << "the first frame after the fade";
    EXPECT_EQ(unreadOver(3), 3) << "the open menu still";
    ToggleMenu(false);
    EXPECT_EQ(unreadOver(1), 0) << "the menu closed";
    EXPECT_EQ(unreadOver(3), 3);
}

}  // namespace
