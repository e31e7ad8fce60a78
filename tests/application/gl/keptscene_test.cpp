// While only the volume moves (a project turned as a drag turns it), the window lays the
// volume over the scene kept from the turn's first frame: each such frame must show what
// drawing the whole scene gives, a change of the scene during the turn must show in the next
// frame, and the frame the turn stops at is drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzcamera.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"
#include "support/windowpicture.h"

namespace KeptScene {

using Picture = QvTest::WindowPicture;

// One frame drawn and read back from the back buffer before any swap.
Picture Draw(qvApplication& app) { return QvTest::DrawWindowPicture(app); }

// Pixels whose channels differ by more than `levels` (the rays' jittered starts move a
// volume's pixels by a level or two from one draw to the next).
int Differing(const Picture& a, const Picture& b, int levels) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && a.rgb.size() == b.rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = i; c < i + 3; ++c) differs = differs || std::abs(int(a.rgb[c]) - int(b.rgb[c])) > levels;
        n += differs;
    }
    return a.rgb.size() == b.rgb.size() ? n : -1;
}

class KeptSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QvTest::MakeProject(m_dir.Path(), "turned", 1, 1));
        m_driver.SetDecorated();
        ASSERT_EQ(m_driver.Initialize(true), 0);
        m_driver.BringForeground();
        ConfigManager::SetBoolVariable("showBoundingBox", false);
        m_driver.Update();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(m_driver, (m_dir / "turned").string())));
        m_app = m_driver.GetApp();
        m_project = BaseProject::ToVoxelProject(m_app->GetCore().GetProject());
        ASSERT_NE(m_project, nullptr);
        ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(m_driver, (m_dir / "shot.png").string())));
        // Every frame at full size: a kept scene and a whole one are then drawn alike.
        m_project->GetOctree().GetInteractiveResolution().SetTargetFrameMs(0.0);
        for (int i = 0; i < 2; ++i) Draw(*m_app);
    }

    void Turn(float degrees) {
        ITransformation* placement = m_project->GetTransformation();
        const glm::vec3 up = glm::vec3(placement->GetInverseModelMatrix() *
                                       glm::vec4(m_app->GetCore().GetCamera()->GetUp(), 0.0f));
        placement->Rotate(glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::normalize(up)));
        m_project->SetIsTransformationDirty(true);
    }

    // A turn's second frame, drawn with the scene kept from its first (after `between`, run
    // between the two) and again, the same turn from the same pose, with the whole scene drawn.
    template <class Between>
    void TurnBothWays(float degrees, Picture& kept, Picture& whole, Between between) {
        m_app->SetSceneKeeping(true);
        Draw(*m_app);
        Turn(degrees);
        Draw(*m_app);
        between();
        const int64_t before = m_app->GetKeptSceneFrames();
        Turn(degrees);
        kept = Draw(*m_app);
        m_overKept += m_app->GetKeptSceneFrames() - before;
        Turn(-degrees);
        m_app->SetSceneKeeping(false);
        Draw(*m_app);
        Turn(degrees);
        whole = Draw(*m_app);
        m_app->SetSceneKeeping(true);
    }
    void TurnBothWays(float degrees, Picture& kept, Picture& whole) { TurnBothWays(degrees, kept, whole, [] {}); }

    QvTest::ScratchDir m_dir;
    ExecutionDriver m_driver;
    qvApplication* m_app = nullptr;
    VoxelProject* m_project = nullptr;
    int64_t m_overKept = 0;
};

TEST_F(KeptSceneTest, TurningFramesOverTheKeptSceneShowWhatTheWholeSceneShows) {
    const Picture before = Draw(*m_app);
    Picture kept, whole;
    for (int i = 0; i < 3; ++i) {
        TurnBothWays(4.0f, kept, whole);
        EXPECT_LE(Differing(kept, whole, 24), kept.width * kept.height / 200) << "turn " << i;
    }
    EXPECT_EQ(m_overKept, 3);
    // The volume shows in the frames compared: they differ from the view before the turns.
    EXPECT_GT(Differing(kept, before, 24), 100);

    // A change of the scene between a turn's frames (the sky's brightness) shows in the next
    // frame: it is drawn whole, not over the scene kept before.
    m_overKept = 0;
    TurnBothWays(4.0f, kept, whole, [] { ConfigManager::SetFloatVariable("skyboxBrightness", 0.25f); });
    EXPECT_EQ(m_overKept, 0);
    EXPECT_LE(Differing(kept, whole, 24), kept.width * kept.height / 200);

    // The frame the turn stops at is drawn whole: the same as a frame drawn without keeping.
    TurnBothWays(4.0f, kept, whole);
    m_app->SetSceneKeeping(true);
    Turn(4.0f);
    Draw(*m_app);
    const int64_t overBefore = m_app->GetKeptSceneFrames();
    const Picture settled = Draw(*m_app);
    EXPECT_EQ(m_app->GetKeptSceneFrames(), overBefore);
    m_app->SetSceneKeeping(false);
    const Picture scratch = Draw(*m_app);
    EXPECT_LE(Differing(settled, scratch, 2), settled.width * settled.height / 1000);
}

// The project's own geometry (its bounding box) is drawn into the depth before its volume:
// the volume stops at the box's near edges and is hidden behind them in a frame over the kept
// scene as in one drawn whole, though the kept scene holds no box.
TEST_F(KeptSceneTest, GeometryDrawnBeforeTheVolumeStillHidesItOverTheKeptScene) {
    ConfigManager::SetBoolVariable("showBoundingBox", true);
    m_project->SetBoundingBoxEnabled(true, glm::ivec4(255, 0, 0, 255));
    Picture kept, whole;
    // The box's lines are thin: a volume laid over them wrongly changes some hundreds of
    // pixels at this size, hence a tighter margin than the whole view's.
    for (int i = 0; i < 2; ++i) {
        TurnBothWays(4.0f, kept, whole);
        EXPECT_LE(Differing(kept, whole, 24), kept.width * kept.height / 2000) << "turn " << i;
    }
    EXPECT_EQ(m_overKept, 2);
}

}  // namespace KeptScene
