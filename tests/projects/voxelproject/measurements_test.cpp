// A project's measurements in a session: records in a LevelDB project written or held back by
// the client's state, the whole lists in world-state sections 14 and 15, label handles in the
// object scene that follow a drag and store their place on release, and the lists taken from
// applied state and given back when a narration ends.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "interactiveobject/interactivepointdualtransformation.h"
#include "interactiveobject/objectscene.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "sharingsession.h"
#include "support/testsupport.h"

namespace {

// A session whose scene and narration state a test can reach directly: handles made by the
// measuring tools land in m_scene, and setting m_narration changes what the project is told on its
// next query. The world state and client used below come from the base class.
class MeasuringSession : public QvTest::SharingSession {
public:
    ObjectScene* GetObjectScene() override { return &m_scene; }
    int GetNarrationPlayerState() override { return m_narration; }
    ObjectScene m_scene;
    int m_narration = 0;
};

// The least a BaseProject needs to run here: drawing does nothing, and the transformation gets a
// box of 64 units a side centred on the origin, so model matrices exist without a volume being
// opened.
class MeasuredProject : public BaseProject {
public:
    explicit MeasuredProject(ProjectSession* session) : BaseProject(session, false) {
        m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
        m_transformation->SetBoundingBox({glm::vec3(-32.0f), glm::vec3(32.0f)});
    }
    // Runs while the BaseProject part is still whole, since a derived destructor's body comes
    // before the base destructor.
    ~MeasuredProject() override { LockGeometryForClosing(); }
    Type GetType() const override { return Type::Base; }
    void OnNonUIRender(int, bool, KZ::Camera&, KZ::DepthKey*) override {}
};

struct Database {
    Database() {
        db.SetPath((dir / "db").wstring());
        // The chain stops at the first failure, so opened is true only when the directory and the
        // voxel size are in place too. The voxel size of 2 matters later: label places are stored
        // divided by it.
        opened = db.Open({true, true}) && db.AddDirectory("default") && db.WriteValue("voxelSize", glm::vec3(2.0f));
    }
    // Takes the key without its directory: "angleMeasurements::1" is looked up as
    // "default::angleMeasurements::1". The value read is dropped, as presence alone counts.
    bool Has(const std::string& name) const {
        std::string value;
        return db.Get("default::" + name, value);
    }
    // Declared before db so that it is destroyed after it; the database object is gone before its
    // directory.
    QvTest::ScratchDir dir;
    ProjectIO::DBAccessor db;
    bool opened = false;
};

// A project of the session bound to a fresh database, holding one labelled measurement.
struct LabelledProject {
    // Member order matters: manager is a reference into project, so project must be built first.
    // On the way out project is destroyed before store, so the database handed to the manager
    // outlives it.
    explicit LabelledProject(MeasuringSession& session) : project(&session), manager(*project.GetMeasuringToolManager()) {}
    bool Start() {
        if (!store.opened) return false;
        // The database goes in before the first measurement, so that the adds below can already be
        // recorded.
        manager.InjectDB(store.db);
        // The second list holds the running length at each point: 0 at the start, 4 at the end.
        // The label then sits at the midpoint.
        manager.AddLengthMeasurement({{0, 0, 0}, {4, 0, 0}}, {0, 4});
        manager.AddLabelPosition({2, 0, 0});
        return true;
    }
    Database store;
    MeasuredProject project;
    MeasuringToolManager& manager;
};

KZ::FileHandle NewFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

}  // namespace

TEST(ProjectMeasurements, TheClientsStateDecidesWhatIsStored) {
    struct Case {
        int state;
        bool stored;
    };
    for (const Case& c : {Case{MultiplayerClient::Offline, true}, Case{MultiplayerClient::Idle, true},
                          Case{MultiplayerClient::Paused, true}, Case{MultiplayerClient::Recording, false}}) {
        MeasuringSession session;
        KZ::FileHandle record = NewFile();
        // The client is put in its state before the project exists, so the measurements added in
        // Start already meet it. Offline needs no call, being the state of a new client.
        if (c.state == MultiplayerClient::Idle) session.m_client.Init();
        if (c.state == MultiplayerClient::Paused) session.m_client.Pause();
        if (c.state == MultiplayerClient::Recording) session.m_client.Record(record);
        LabelledProject labelled(session);
        ASSERT_TRUE(labelled.Start());
        Database& store = labelled.store;
        MeasuringToolManager& manager = labelled.manager;
        manager.AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
        EXPECT_EQ(store.Has("distanceMeasurements::1::2"), c.stored) << c.state;
        EXPECT_EQ(store.Has("angleMeasurements::1"), c.stored) << c.state;
        // A connected or recorded session gets no handles.
        EXPECT_EQ(session.m_scene.GetGroupSize("Default"), c.stored ? 1u : 0u) << c.state;
        manager.ClearLengths();
        manager.ClearAngles();
        EXPECT_EQ(store.Has("distanceMeasurements::1::2"), false) << c.state;
        if (c.state != MultiplayerClient::Offline) continue;
        // Offline the whole lists land in sections 14 and 15 of the local state.
        manager.AddLengthMeasurement({{0, 0, 0}, {0, 6, 8}}, {0, 10});
        // The list holds one measurement, not two, because the earlier one was cleared before this
        // one was added. Its end carries the total handed in, 10, the length of (0, 6, 8).
        StateSync::LengthMeasurementList lengths;
        ASSERT_TRUE(session.m_world.GetSections().Read(StateSync::LengthMeasurements, lengths)) << c.state;
        ASSERT_EQ(lengths.size(), 1u);
        EXPECT_EQ(lengths[0][1].totalLength, 10.0f);
        std::vector<StateSync::AngleAnchor> angles;
        ASSERT_TRUE(session.m_world.GetSections().Read(StateSync::AngleMeasurements, angles));
        EXPECT_EQ(angles.size(), 1u);  // clearing hands nothing over
    }
}

TEST(ProjectMeasurements, HandlesFollowADragAndStoreTheirPlaceOnRelease) {
    MeasuringSession session;
    LabelledProject labelled(session);
    MeasuredProject& project = labelled.project;
    // Scaled before Start, so the handle is created under a model matrix that differs from the
    // identity and a mix-up of project and scene coordinates would show.
    project.GetTransformation()->SetScale(0.5f);
    ASSERT_TRUE(labelled.Start());
    Database& store = labelled.store;
    MeasuringToolManager& manager = labelled.manager;
    // The label's place is taken through the model matrix first and the 0.012 offset along z is
    // added afterwards, so the offset is in scene units and is not halved by the scale.
    ObjectScene::ObjectPtr found = session.m_scene.GetClosestObject(
        glm::vec3(project.GetTransformation()->GetModelMatrix() * glm::vec4(2, 0, 0, 1)) + glm::vec3(0, 0, -0.012f), 0.001f);
    // Gives null both for an empty result and for an object of another type, so the assertion
    // below covers either case.
    auto* handle = dynamic_cast<InteractivePointDualTransformation*>(found.get());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetIndex(), 1);
    // The mover drags the handle: its place in the project follows.
    const glm::vec3 target(-6, 4, 2);
    // The matrix is a pure translation to the target's place in the scene. Reading the second
    // position back needs the inverse mapping, hence the small tolerance for rounding.
    handle->SetModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(project.GetTransformation()->GetModelMatrix() *
                                                                      glm::vec4(target, 1))));
    const glm::vec3 second = handle->GetSecondPosition();
    EXPECT_NEAR(glm::distance(second, target), 0.0f, 1e-4f);
    handle->OnRelease();
    // Stored in voxels: about (-6, 4, 2) over a voxel size of 2 gives (-3, 2, 1). The comparison
    // uses the position read back, not the target, because it is exact. A missing record would
    // yield the zero default and fail.
    EXPECT_EQ(store.db.ReadValue("default::measurementsLabelPos::1", glm::vec3(0)), second / 2.0f);
    // Reopened, the handle comes back there.
    manager.InjectDB(store.db);
    // Still one handle: injecting the database again replaces the existing handle instead of
    // adding a second.
    EXPECT_EQ(session.m_scene.GetGroupSize("Default"), 1u);
    EXPECT_NEAR(glm::distance(manager.GetLabels()[0]->GetSecondPosition(), second), 0.0f, 1e-4f);
}

TEST(ProjectMeasurements, AppliedStateIsFollowedAndTheOwnListsComeBack) {
    ConfigManager::SetBoolVariable("scaleBar", true);
    MeasuringSession session;
    LabelledProject labelled(session);
    ASSERT_TRUE(labelled.Start());
    MeasuredProject& project = labelled.project;
    Database& store = labelled.store;
    MeasuringToolManager& manager = labelled.manager;
    // A narration plays a recorded state: its lists, no handles, no records touched.
    session.m_narration = 2;
    // Two measurements against the project's own one, so the size alone tells which list the
    // manager holds.
    session.m_world.GetSections().Write(StateSync::LengthMeasurements,
                                        StateSync::LengthMeasurementList{{{glm::vec3(1), 0, 0}, {glm::vec3(2), 1, 1}},
                                                                         {{glm::vec3(3), 0, 0}, {glm::vec3(4), 1, 1}}});
    // The sections are filled before the state is marked as received; the update that follows then
    // takes the lists over.
    session.m_world.SetReceived(true);
    project.Update(0.016f);
    EXPECT_EQ(manager.GetLengthMeasurements().size(), 2u);
    EXPECT_EQ(session.m_scene.GetGroupSize("Default"), 0u);
    // The project's own record stays in the database while the played lists are shown.
    EXPECT_TRUE(store.Has("distanceMeasurements::1::2"));
    // The narration ends: the project's own measurement and handle return.
    session.m_narration = 0;
    session.m_world.SetReceived(false);
    project.Update(0.016f);
    ASSERT_EQ(manager.GetLengthMeasurements().size(), 1u);
    // The project's own end point; the played list had (2, 2, 2) in this place.
    EXPECT_EQ(manager.GetLengthMeasurements()[0][1].position, glm::vec3(4, 0, 0));
    EXPECT_EQ(session.m_scene.GetGroupSize("Default"), 1u);
}

TEST(ProjectMeasurements, PeerSectionsWithAbsurdCountsAreRefused) {
    MeasuringSession session;
    LabelledProject labelled(session);
    // Eight integers, 32 bytes. Section 14 is the first two: a count of 1 with 4 bytes behind it.
    // Section 15 is the other six: the huge count with 20 bytes behind it.
    ASSERT_TRUE(labelled.Start());
    // Section 14 claims an angle in 4 bytes, section 15 2^31 - 1 measurements in 20.
    const int32_t bytes[] = {1, 0, 0x7FFFFFFF, 2, 0, 0, 0, 0};
    KZ::FileHandle file = NewFile();
    file.Write(bytes, sizeof(bytes));
    std::array<uint64_t, StateSync::k_sectionCount> offsets{};
    offsets[15] = 8;
    // Sections 0 to 13 start and end at 0, and those from 16 on start at the file's end, 32, so 14
    // and 15 alone have content.
    for (int s = 16; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = 32;
    session.m_world.GetSections().Adopt(offsets, file);
    session.m_world.SetReceived(true);
    labelled.project.Update(0.016f);
    // Start had added a length, so an empty list shows that the refused section leaves nothing in
    // its place, neither a partly read list nor the project's own.
    EXPECT_TRUE(labelled.manager.GetLengthMeasurements().empty());
    EXPECT_TRUE(labelled.manager.GetAngleMeasurements().empty());
}
