// Cut planes of an opened project: kept in the project database, restored with the meshes
// clipped by the same planes, shared through the world state, and the head slab placed by the
// project's own update.
#include <gtest/gtest.h>

#include "meshes/meshset/meshset.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "projecttestsupport.h"
#include "projects/headslabmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// Gives a project a world state, a multiplayer client and a room transform that the test can read
// and set directly. The project is handed pointers to these members, so the tests declare the
// session before the project, which is then destroyed first.
class SlabSession : public EmptyProjectSession {
public:
    // The client is given the state's address. m_state is declared before m_client, so it is built
    // first and destroyed last.
    SlabSession() : m_client(&m_state) { m_state.Reset(); }
    StateSync::WorldState* GetWorldState() override { return &m_state; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }
    const KZ::VRWorldTransform* GetVRWorldTransform() override { return &m_world; }

    StateSync::WorldState m_state;
    MultiplayerClient m_client;
    KZ::VRWorldTransform m_world;
};

class CutPlanesGLTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        // The result is only recorded here. SetUp asserts it, so when the project could not be
        // made each test fails there instead of on a missing file.
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        QvTest::GLTest::TearDownTestSuite();
    }
    void SetUp() override {
        QvTest::GLTest::SetUp();
        ASSERT_TRUE(s_made);
        // Each test opens its own copy: planes one test saves into the project's database
        // would otherwise come back in the next one.
        m_copy = std::make_unique<QvTest::ScratchDir>();
        std::error_code error;
        // With an error code, copy reports a failure instead of throwing, and the assertion below
        // can show its message.
        std::filesystem::copy(*s_dir / "grey", *m_copy / "grey", std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        QvTest::LoadShippedRenders();
    }
    void TearDown() override {
        // The shader manager is a single shared instance, so a folder left set would carry over
        // into the next test.
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        // The project is local to the test body and already closed here, so its files can be
        // removed.
        m_copy.reset();
        QvTest::GLTest::TearDown();
    }

    // Opens this test's copy and gives null when that fails, so callers must check the result
    // before using it. The session must outlive the project returned.
    std::unique_ptr<VoxelProject> Open(ProjectSession& session) {
        auto project = std::make_unique<VoxelProject>(&session, false);
        project->Init();
        project->ResetFrameHz();
        const std::string path = (*m_copy / "grey" / "grey.qvg").string();
        if (!project->OpenProjectFile(path.c_str(), false, true)) return nullptr;
        return project;
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    std::unique_ptr<QvTest::ScratchDir> m_copy;
};

QvTest::ScratchDir* CutPlanesGLTest::s_dir = nullptr;
bool CutPlanesGLTest::s_made = false;

}  // namespace

TEST_F(CutPlanesGLTest, ASavedSlabComesBackWithTheMeshesClippedAndIsShared) {
    QvTest::ScratchHome home;
    SlabSession session;
    // Plane a keeps z >= -5 and b keeps z <= 5: a slab 10 thick about the origin.
    const glm::vec4 a(0.0f, 0.0f, 1.0f, 5.0f), b(0.0f, 0.0f, -1.0f, 5.0f);
    {
        // The scope closes the first project before the second opens, so the second cannot take
        // the planes from a live object.
        std::unique_ptr<VoxelProject> project = Open(session);
        ASSERT_TRUE(project);
        ASSERT_TRUE(project->GetMeshSetPtr());
        project->SetSlab(a, b, true);
        EXPECT_EQ(project->GetMeshSetPtr()->GetCutPlaneCount(), 2);
        EXPECT_EQ(session.m_state.GetCutplane(0), a);
        EXPECT_EQ(session.m_state.GetCutplane(1), b);
        // Must come before the project is closed: the second opening reads back what this call
        // stored.
        project->SaveCutPlanes();
    }
    // Clears the shared planes, so that the one found in slot 0 at the end can only have come from
    // the second opening.
    session.m_state.Reset();

    std::unique_ptr<VoxelProject> project = Open(session);
    ASSERT_TRUE(project);
    ASSERT_EQ(project->GetPlaneCount(), 2);
    EXPECT_EQ(project->GetPlaneList()[0], a);
    EXPECT_EQ(project->GetPlaneList()[1], b);
    // After a restore the index stands on the last plane, 1, and not on 0 as it does after
    // SetSlab.
    EXPECT_EQ(project->GetOctree().GetCutplaneIndex(), 1);
    const MeshSet& meshes = *project->GetMeshSetPtr();
    // The mesh set's normals carry 0 in w: the plane's distance of 5 is not part of them.
    EXPECT_EQ(meshes.GetCutPlaneNormals()[0], glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(meshes.GetCutPlaneNormals()[1], glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    // Opening shares the restored planes.
    EXPECT_EQ(session.m_state.GetCutplane(0), a);
}

TEST_F(CutPlanesGLTest, TheProjectsUpdatePlacesTheHeadSlabWhileItIsOn) {
    QvTest::ScratchHome home;
    SlabSession session;
    session.m_world.SetPivot(glm::vec3(0.0f, -1.0f, 1.2f));
    std::unique_ptr<VoxelProject> project = Open(session);
    ASSERT_TRUE(project);
    // An update with the slab still off must place nothing, which shows that the planes after the
    // next one come from enabling it.
    project->Update(0.016f);
    EXPECT_EQ(project->GetPlaneCount(), 0);
    project->GetSlabManager()->SetIsRightHand(true);
    project->GetSlabManager()->SetIsEnabled(true);
    project->Update(0.016f);
    EXPECT_TRUE(project->GetIsSlabActive());
    EXPECT_EQ(project->GetPlaneCount(), 2);
    // The meshes must be clipped by as many planes as the volume, or they would show outside the
    // slab.
    EXPECT_EQ(project->GetMeshSetPtr()->GetCutPlaneCount(), 2);
    const std::vector<glm::vec4> planes = project->GetPlaneList();
    // The two planes face each other.
    EXPECT_NEAR(glm::dot(glm::vec3(planes[0]), glm::vec3(planes[1])), -1.0f, 1e-5f);
    // The shared plane equals the project's own, so what is sent is in project space and not in
    // this user's room.
    EXPECT_EQ(session.m_state.GetCutplane(0), planes[0]);
}
