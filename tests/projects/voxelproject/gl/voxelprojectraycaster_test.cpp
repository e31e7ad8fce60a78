// The ray caster on an opened project: the octree driver casts through the box on the GPU,
// the analysis reads the store's voxels, and a peer's box is cast in bounded time.
#include <chrono>
#include <cstring>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/voxelproject.h"
#include "projecttestsupport.h"
#include "raycaster/raycaster.h"
#include "statesync/worldstate.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

constexpr int k_side = 64;
constexpr int k_low = 16, k_high = 48;  // the slab's voxels along z
constexpr float k_porosity = 0.25f;

bool IsPore(int x, int y, int z) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h % 10000u) < k_porosity * 10000.0f;
}

// A porous slab across the volume, 8-bit.
class SlabSource : public IReader {
public:
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        if (glm::any(glm::lessThan(offset, glm::ivec3(0))) || glm::any(glm::greaterThan(offset + size, GetSize())))
            return Raster();
        Raster r = Raster::ConstructEmpty(Raster::R8, size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                    const bool solid = p.z >= k_low && p.z < k_high && !IsPore(p.x, p.y, p.z);
                    r.GetScanLinePtr(y, z)[x] = solid ? 220 : 0;
                }
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(k_side); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }
    std::string GetLastError() const override { return ""; }
};

// The session of a running application: its world state and multiplayer client.
class SharingSession : public QvTest::RecordingSession {
public:
    StateSync::WorldState* GetWorldState() override { return m_state; }
    MultiplayerClient* GetMultiplayerClient() override { return m_client; }
    KZ::Camera* GetCamera() override { return m_camera; }
    int GetNarrationPlayerState() override { return m_narrationState; }
    StateSync::WorldState* m_state = nullptr;
    MultiplayerClient* m_client = nullptr;
    KZ::Camera* m_camera = nullptr;
    int m_narrationState = 0;
};

class VoxelProjectRayCasterTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        QvTest::LoadShippedRenders();
        ASSERT_FALSE(RenderSchemes::GetRenders().empty());
        ProjectIO::Project store = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "slab"));
        ConversionDriver conversion(false);
        conversion.SetMaxBlockVoxels(32 * 32 * 32);
        conversion.SetInput(DataProvider(std::make_shared<SlabSource>()));
        conversion.SetOutput(store);
        (void)conversion.Start();
        ASSERT_FALSE(!conversion.GetOutcome().IsOk());
        m_camera.SetPerspective(40.0f, 1.0f);
        m_camera.SetNearFar(0.05f, 20.0f);
        m_camera.SetPosition(glm::vec3(0.0f, -2.5f, 1.2f));
        m_camera.SetTarget(glm::vec3(0.0f, 0.0f, 1.2f));
        m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        m_camera.UpdateProjection();
        m_camera.UpdateMatrices();
    }
    void TearDown() override {
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    std::unique_ptr<VoxelProject> Open(ProjectSession& session) {
        auto project = std::make_unique<VoxelProject>(&session, false);
        project->Init();
        project->ResetFrameHz();
        const std::string path = (m_dir.Path() / "slab" / "slab.qvg").string();
        if (!project->OpenProjectFile(path.c_str(), false, true)) return nullptr;
        project->LoadFrame(0, true);
        return project;
    }

    // Updates and draws until `until` holds, at most 20 seconds.
    bool Run(VoxelProject& project, QvTest::DrawTarget& target, const std::function<bool()>& until) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            project.Update(0.1f);
            target.Begin();
            project.OnNonUIRender(int(target.GetDepthTexture()), false, m_camera);
            if (until()) return true;
        }
        return false;
    }

    // The box: 40 x 40 voxels across, 60 deep along z, rays from +z down (right-handed).
    static glm::mat4 Box() {
        glm::mat4 box(0.0f);
        box[0] = {20, 0, 0, 0};
        box[1] = {0, 0, 30, 0};
        box[2] = {0, -20, 0, 0};
        box[3] = {0, 0, 0, 1};
        return box;
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    KZ::Camera m_camera;
};

class RayCasterColourMapTest : public QvTest::GLTest {};

// Every bind uploads the map again into the one texture; the texture goes with the ray caster.
TEST_F(RayCasterColourMapTest, TheMapTextureIsMadeOnceAndGoesWithTheRayCaster) {
    const int64_t before = KZ::LiveGLObjects(KZ::GLObjectKind::Texture);
    {
        RayCaster caster;
        caster.SetColourMap(std::make_shared<Raster>(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(4, 2, 1))));
        caster.BindColourMap();
        GLint first = 0;
        glActiveTexture(GL_TEXTURE5);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &first);
        glActiveTexture(GL_TEXTURE0);
        caster.BindColourMap();
        GLint second = 0;
        glActiveTexture(GL_TEXTURE5);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &second);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        EXPECT_NE(first, 0);
        EXPECT_EQ(second, first);
        EXPECT_EQ(KZ::LiveGLObjects(KZ::GLObjectKind::Texture), before + 1);
    }
    EXPECT_EQ(KZ::LiveGLObjects(KZ::GLObjectKind::Texture), before);
}

}  // namespace

TEST_F(VoxelProjectRayCasterTest, TheDriverCastsAndTheAnalysisMeasuresTheSlab) {
    QvTest::RecordingSession session;
    std::unique_ptr<VoxelProject> project = Open(session);
    ASSERT_TRUE(project);
    RayCaster* caster = project->GetRayCaster();
    ASSERT_NE(caster, nullptr);
    caster->SetBox(Box());
    caster->SetHasUnsavedCast(true);
    project->CastRays();
    QvTest::DrawTarget target(64, 64);
    ASSERT_TRUE(Run(*project, target, [&] { return !caster->GetSites().empty(); }));
    const RaySite& site = caster->GetSites().at(0);
    EXPECT_NEAR(site.thickness, float(k_high - k_low), 0.05f * float(k_high - k_low));
    EXPECT_NEAR(site.porosity, k_porosity, 0.02f);
    EXPECT_NEAR(site.grayLevel, 220.0f * (1.0f - k_porosity), 5.0f);
    EXPECT_EQ(site.box, Box());
    EXPECT_NEAR(caster->GetMeanNormal().z, -1.0f, 0.01f);
}

// A cast kept for preview colours the volume inside its box by its per-ray map (the slab
// is equally thick everywhere: the thickness layer is red); map mode 3 gives the palette
// back. Seen from above, the slab's top face lies inside the box.
TEST_F(VoxelProjectRayCasterTest, AnAnalysedCastColoursTheVolumeInsideItsBox) {
    QvTest::RecordingSession session;
    std::unique_ptr<VoxelProject> project = Open(session);
    ASSERT_TRUE(project);
    RayCaster* caster = project->GetRayCaster();
    caster->SetAutoSave(false);
    caster->SetBox(Box());
    caster->SetHasUnsavedCast(true);
    project->CastRays();
    QvTest::DrawTarget target(64, 64);
    ASSERT_TRUE(Run(*project, target, [&] { return caster->GetColourMap() != nullptr; }));
    const glm::ivec3 size = caster->GetColourMap()->GetSize();
    EXPECT_EQ(size.x, size.y);
    EXPECT_EQ(size.z, RayCaster::k_mapLayers);
    EXPECT_EQ(size_t(size.x) * size_t(size.y), caster->GetRayResults().size());
    ASSERT_TRUE(caster->HasColorMap());

    m_camera.SetPosition(glm::vec3(0.0f, 0.0f, 3.7f));
    m_camera.SetTarget(glm::vec3(0.0f, 0.0f, 1.2f));
    m_camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    m_camera.UpdateMatrices();
    caster->SetMapMode(RayCaster::k_mapThickness);
    target.Begin();
    project->OnNonUIRender(int(target.GetDepthTexture()), false, m_camera);
    const int mapped = target.CountRedPixels();
    caster->SetMapMode(3);
    EXPECT_FALSE(caster->HasColorMap());
    target.Begin();
    project->OnNonUIRender(int(target.GetDepthTexture()), false, m_camera);
    const int plain = target.CountRedPixels();
    const int lit = target.CountLitPixels();
    EXPECT_GT(mapped, plain + 50) << "plain " << plain << ", lit " << lit;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(VoxelProjectRayCasterTest, APeerBoxIsCastAndSavedThroughTheWorldState) {
    StateSync::WorldState state;
    state.Reset();
    MultiplayerClient client(&state);
    SharingSession session;
    session.m_state = &state;
    session.m_client = &client;
    session.m_camera = &m_camera;
    std::unique_ptr<VoxelProject> project = Open(session);
    ASSERT_TRUE(project);
    RayCaster* caster = project->GetRayCaster();
    QvTest::DrawTarget target(64, 64);
    // Stream the volume first, as a follower has it on screen.
    Run(*project, target, [&] { return project->GetOctreeDriver().GetCountOfMissingBlock() == 0; });

    // What a presenter's tool writes; a follower (connected, state 2) casts it at once.
    client.UpdateRayCasterTransform(Box());
    client.UpdateIsRayCasterSaved(true);
    ASSERT_EQ(state.GetRayCasterTransform(), Box());
    // The client is "connected" only when a server answers; a narration that plays
    // back (state 2) is followed the same way.
    session.m_narrationState = 2;
    const int level = ConfigManager::GetIntVariable("maxLevel");
    target.Begin();
    project->Update(0.1f);
    EXPECT_EQ(caster->GetLastSyncCast(), RayCastWait::Delivered);
    ASSERT_EQ(caster->GetSites().size(), 1u);
    EXPECT_NEAR(caster->GetSites().at(0).thickness, float(k_high - k_low), 0.05f * float(k_high - k_low));
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), level);

    // Deleting the sites publishes the identity; the follower clears its own.
    caster->DeleteSavedSites();
    EXPECT_EQ(state.GetRayCasterTransform(), glm::mat4(1.0f));
    project->Update(0.1f);
    EXPECT_TRUE(caster->GetSites().empty());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
