// A project opened in the running engine through the exports, in the order the engine's own
// menus follow (new, Init, handed to Core, frame rate reset, named, opened): every manager
// getter answers, the project's file handles share one store, its octree driver streams until
// key framing may proceed, and the exports' edge rows hold (null and voxel upcasts, the box's
// default colour, flags stored as bools); the host's mask-saving loop reaches the project's
// mask file and a driver the host binds reads the project's store; the session's drone camera
// and screen saver, the virtual display's views, the selector's receivers and the tool chains'
// handle answer the host beside it.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "application/core/executiondriver.h"
#include "voxels/raster.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzbasicevents.h"
#include "rendering/kzgui/kzguievents.h"
#include "rendering/kzgui/kzguitypes.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "storage/conversiondriver/maskprojectfixture.h"
#include "bindings/handlecheck.h"
#include "hostfixture.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "menustates/vrselector.h"
#include "projects/projectonionhost.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/sourcevoxels.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// One small project is written to disk for the whole suite, and each test then starts its own
// engine through m_driver, borrows the Core from it and, where it needs a project, keeps Open's
// result in m_project for TearDown to delete. Calls go through the C exports on void* handles,
// while casts to the C++ classes look at the same objects from the engine's side, so a test can
// compare what an export did with what the engine holds. The display, drone and tool chain tests
// leave m_project null and use the session alone.
class OpenProjectExportsGLTest : public ExportHost {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvTest::ScratchDir();
        // The outcome is recorded here and asserted in SetUp, so each test fails on its own when
        // the project could not be written. The name has to match the one the tests pass to Open.
        s_made = QvTest::MakeProject(s_dir->Path(), "blobs", 1, 1);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ExportHost::SetUp();
        // A fatal failure anywhere in SetUp skips the test body, yet TearDown still runs, which is
        // why it has to cope with a null m_project.
        ASSERT_TRUE(s_made);
        const std::filesystem::path archive = KZ::FileSystem::GetAbsolutePath("data.kz", KZ::Location::ProgramFiles);
        std::filesystem::create_directories(archive.parent_path());
        // Each test copies the archive again over the one the test before it left. Without
        // overwrite_existing, copy_file would throw on the second test. The copy comes before
        // Initialize so the engine finds its data when it starts.
        std::filesystem::copy_file(QV_DATA_ARCHIVE, archive, std::filesystem::copy_options::overwrite_existing);
        ConfigManager::LoadConfig();
        // The override follows LoadConfig so that a configured value cannot replace it, and comes
        // before Initialize so the engine starts with it.
        ConfigManager::SetBoolVariable("useMSAA", false);
        ASSERT_EQ(m_driver.Initialize(false), 0) << s_log;
        m_driver.Update();
        // The Core belongs to the driver's application. The fixture borrows the pointer and does
        // not delete it.
        m_core = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(&m_driver));
        ASSERT_NE(m_core, nullptr);
    }
    void TearDown() override {
        // Core lets go of a project the host deletes.
        if (m_project) CSharp_delete_VoxelProject(m_project);
        // The project goes before this, while the engine still exists: m_driver is a member, so it
        // is destroyed after TearDown has returned.
        ExportHost::TearDown();
    }
    // The engine's own opening order, through the exports.
    void* Open(const std::string& name) {
        void* project = CSharp_new_VoxelProject(m_core, 0);
        // Init runs before Core is given the project, so Core does not receive one that is still
        // uninitialised.
        CSharp_VoxelProject_Init(project);
        CSharp_Core_SetProject(m_core, CSharp_VoxelProject_SWIGUpcast(project));
        CSharp_VoxelProject_ResetFrameHz(project);
        CSharp_BaseProject_SetProjectName(CSharp_VoxelProject_SWIGUpcast(project), const_cast<char*>(name.c_str()));
        // The file is found from the name alone: "blobs" gives blobs/blobs.qvg below the scratch
        // directory. The string is a local so that its characters outlive the call they are passed
        // to.
        const std::string path = (s_dir->Path() / name / (name + ".qvg")).string();
        // EXPECT is used because gtest's ASSERT macros need a function returning void. It also
        // means the handle is returned after a failed opening, so the caller can store it and
        // TearDown can delete it.
        EXPECT_TRUE(CSharp_VoxelProject_OpenProjectFile__SWIG_0(project, const_cast<char*>(path.c_str()), 0, 1)) << s_log;
        return project;
    }

    // Shared by the suite's tests. The engine state below is built anew for each test, because
    // gtest makes a new fixture object every time.
    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    ExecutionDriver m_driver;
    void* m_core = nullptr;
    // Owned by the test: whatever is stored here is deleted in TearDown. Null means that no
    // project was opened.
    void* m_project = nullptr;
};

QvTest::ScratchDir* OpenProjectExportsGLTest::s_dir = nullptr;
bool OpenProjectExportsGLTest::s_made = false;

TEST_F(OpenProjectExportsGLTest, EveryManagerOfTheOpenProjectAnswers) {
    m_project = Open("blobs");
    void* base = CSharp_VoxelProject_SWIGUpcast(m_project);
    // The upcast does not move the address, so a base handle and a project handle can be compared
    // directly, as the next check does with Core's answer.
    EXPECT_EQ(base, m_project);
    EXPECT_EQ(CSharp_Core_GetProject(m_core), base);
    EXPECT_EQ(Text(CSharp_BaseProject_GetProjectName(base)), "blobs");
    using Getter = void* (*)(void*);
    // The names serve the failure message alone. A getter returning null is then named, where a
    // bare loop would show just a null pointer.
    const std::pair<const char*, Getter> getters[] = {
        {"CountProofreader", CSharp_BaseProject_GetCountProofreader},
        {"CountingPointManager", CSharp_BaseProject_GetCountingPointManager},
        {"CutPlaneManager", CSharp_BaseProject_GetCutPlaneManager},
        {"DVIDGrabber", CSharp_BaseProject_GetDVIDGrabber},
        {"DecoratorToolManager", CSharp_BaseProject_GetDecoratorToolManager},
        {"GrFront", CSharp_BaseProject_GetGrFront},
        {"LabelManager", CSharp_BaseProject_GetLabelManager},
        {"MeasuringToolManager", CSharp_BaseProject_GetMeasuringToolManager},
        {"MeshManager", CSharp_BaseProject_GetMeshManager},
        {"MeshReviewPointManager", CSharp_BaseProject_GetMeshReviewPointManager},
        {"OnionTrackingManager", CSharp_BaseProject_GetOnionTrackingManager},
        {"PDBManager", CSharp_BaseProject_GetPDBManager},
        {"PointTraceManager", CSharp_BaseProject_GetPointTraceManager},
        {"ROIManager", CSharp_BaseProject_GetROIManager},
        {"RayCaster", CSharp_BaseProject_GetRayCaster},
        {"SWCManager", CSharp_BaseProject_GetSWCManager},
        {"SlabManager", CSharp_BaseProject_GetSlabManager},
        {"Transformation", CSharp_BaseProject_GetTransformation},
    };
    // EXPECT lets the loop run on, so one run lists every getter that returned null.
    for (const auto& [name, get] : getters) EXPECT_NE(get(base), nullptr) << name;
    EXPECT_NE(CSharp_VoxelProject_GetOctree(m_project), nullptr);
    EXPECT_NE(CSharp_VoxelProject_GetRenderSchemes(m_project), nullptr);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(OpenProjectExportsGLTest, EdgeRowsOfTheProjectExports) {
    m_project = Open("blobs");
    void* base = CSharp_VoxelProject_SWIGUpcast(m_project);
    EXPECT_EQ(CSharp_BaseProject_ToVoxelProject(nullptr), nullptr);
    EXPECT_EQ(CSharp_BaseProject_ToVoxelProject(base), m_project);
    EXPECT_EQ(CSharp_BaseProject_ToSparseVoxelProject(base), nullptr);
    // A null handle and a cast to a class the project does not have are ordinary null answers, so
    // neither leaves a report.
    EXPECT_TRUE(TakeReports().empty());

    // The short form shows the box in the default colour.
    CSharp_BaseProject_SetBoundingBoxEnabled__SWIG_1(base, 1);
    // The cast is valid because the handle came from CSharp_new_VoxelProject. It gives access to
    // the colour as the engine stores it.
    auto& project = *static_cast<VoxelProject*>(m_project);
    EXPECT_TRUE(project.GetIsBoundingBoxEnabled());
    EXPECT_EQ(project.GetBoundingBoxColor(), glm::ivec4(76, 157, 189, 100));
    CSharp_BaseProject_SetBoundingBoxEnabled__SWIG_0(base, 1, nullptr);
    // The long form needs a colour, so a null one is reported. Taking the reports also empties the
    // list, which lets the count at the end of this test stand for its own call.
    ASSERT_EQ(TakeReports().size(), 1u);

    // A host may pass a flag that is neither 0 nor 1. Since it is stored as a bool, 2 reads back
    // as 1.
    CSharp_VoxelProject_SetIsBound(m_project, 2);
    EXPECT_EQ(CSharp_VoxelProject_GetIsBound(m_project), 1u);

    // Two handles of the open project's store: deleting one leaves the other usable.
    void* first = CSharp_VoxelProject_GetProjectFile(m_project);
    void* second = CSharp_VoxelProject_GetProjectFile(m_project);
    // Read before the first handle is deleted, to have a value the second handle must still give
    // afterwards.
    const int frames = CSharp_Project_GetFrameCount(first);
    EXPECT_EQ(frames, 1);
    CSharp_delete_Project(first);
    EXPECT_EQ(CSharp_Project_GetFrameCount(second), frames);
    // The size arrives as a new object that the host deletes, separate from the project handle it
    // was asked from.
    void* size = CSharp_Project_GetBlockSize(second);
    EXPECT_GT(CSharp_ivec3_x_get(size), 0);
    CSharp_delete_ivec3(size);
    CSharp_delete_Project(second);

    // A path the host does not give is reported, nothing opened.
    EXPECT_FALSE(CSharp_VoxelProject_OpenProjectFile__SWIG_1(m_project, nullptr, 0));
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "null string");
}

TEST_F(OpenProjectExportsGLTest, TheDriverStreamsUntilKeyFramingMayProceed) {
    m_project = Open("blobs");
    void* octree = CSharp_VoxelProject_GetOctree(m_project);
    void* app = CSharp_ExecutionDriver_GetApp(&m_driver);
    void* picture = nullptr;
    bool ready = false;
    // The frame limit turns a stalled stream into a failed check after the loop instead of a test
    // that hangs. The loop ends earlier, at the first frame where both conditions hold.
    for (int frame = 0; frame < 400 && !ready; ++frame) {
        // Each pass updates the driver and then renders, so streaming moves on as it does in a
        // running session. The picture itself is not looked at.
        CSharp_ExecutionDriver_Update(&m_driver);
        void* size = CSharp_new_ivec2(64, 48);
        picture = CSharp_qvApplication_OffScreenRender__SWIG_2(app, size);
        CSharp_delete_ivec2(size);
        // Each render returns a raster the host must delete. Keeping them would pile up as many as
        // 400 pictures.
        CSharp_delete_Raster(picture);
        // Both answers are required: key framing may proceed and no block is missing. The missing
        // count is asked for just when the first answer is yes.
        ready = CSharp_OctreeDriver_CanKeyFramingProceed(octree) && CSharp_OctreeDriver_GetCountOfMissingBlock(octree) == 0;
    }
    EXPECT_TRUE(ready);
    // Render and palette switches run here, on the frame thread.
    void* schemes = CSharp_VoxelProject_GetRenderSchemes(m_project);
    const int count = CSharp_RenderSchemes_GetRenderCount(schemes);
    // Index 3 is used next, so at least four renders must exist. Fatal, because a shorter list
    // would make that lookup meaningless.
    ASSERT_GT(count, 3);
    // The slice render is no separate object but the entry at index 3 of the same list, hence the
    // comparison of pointers.
    EXPECT_EQ(CSharp_RenderSchemes_GetSliceRender(schemes), CSharp_RenderSchemes_GetRender(schemes, 3));
    CSharp_RenderSchemes_ActivateRender__SWIG_1(schemes, 1);
    EXPECT_EQ(CSharp_RenderSchemes_GetCurrentRenderID(schemes), 1);
    CSharp_RenderSchemes_SetCurrentPalette__SWIG_1(schemes, 0);
    // The palette is chosen by index but identified by text, so the check is that index 0 leads to
    // some identifier, without fixing which.
    EXPECT_FALSE(Text(CSharp_RenderSchemes_GetCurrentPaletteID(schemes)).empty());
    EXPECT_TRUE(TakeReports().empty());
}

// The host's own mask-saving loop on the open project's driver: a block's record is appended
// (zero-filled, readable back), down-sampling it writes the root's record, ids outside the
// tree are refused; a second driver the host binds to the same store serves its values.
TEST_F(OpenProjectExportsGLTest, TheHostsMaskLoopAndABoundDriverReachTheProjectsStore) {
    m_project = Open("blobs");
    void* octree = CSharp_VoxelProject_GetOctree(m_project);
    // Block 1 carries the rest of the test, so its absence ends the test here.
    ASSERT_NE(CSharp_OctreeDriver_GetNodeByID(octree, 1), nullptr);
    // Nothing has been painted, so the search finds no block to save and answers -1. The append
    // that follows is therefore asked for directly, by id.
    EXPECT_EQ(CSharp_OctreeDriver_GetNextMaskBlockToSave(octree, 1), -1);
    ASSERT_TRUE(CSharp_OctreeDriver_AppendMaskBlock(octree, 1)) << s_log;
    // A positive offset shows that the block now has a record in the file, which the next call
    // reads back.
    EXPECT_GT(CSharp_OctreeDriver_GetOctreeBlockOffsetByID(octree, 1), 0);
    void* block = CSharp_OctreeDriver_GetMaskBlockFromFile(octree, 1);
    // Fatal, because the bytes are read through a raw pointer below.
    ASSERT_TRUE(CSharp_Raster_Valid(block));
    // A view into the raster behind the handle, as is the byte pointer taken from it. Neither may
    // be used once the raster is deleted at the end of this block.
    const Raster& stored = *static_cast<Raster*>(block);
    const glm::ivec3 size = stored.GetSize();
    const uint8_t* bytes = stored.GetScanLinePtr(0, 0);
    // Each side is widened before multiplying so the product is not formed in int. The raster is
    // read as one run from its first scan line: 32 by 32 by 32 voxels of 2 bytes, for example,
    // would be 65536 bytes.
    const size_t count = size_t(size.x) * size_t(size.y) * size_t(size.z) * stored.GetBytesPerVoxel();
    // Every byte must be zero. std::count returns a signed number, so the expected count is cast
    // to match.
    EXPECT_EQ(std::count(bytes, bytes + count, uint8_t(0)), std::ptrdiff_t(count));
    CSharp_delete_Raster(block);

    // The set names the blocks that changed. Block 1 lies directly below the root, so
    // down-sampling it has to produce a record for block 0.
    std::unordered_set<int> nodes{1};
    CSharp_OctreeDriver_DownSampleMaskBlocks(octree, &nodes, 0);
    EXPECT_GT(CSharp_OctreeDriver_GetOctreeBlockOffsetByID(octree, 0), 0);
    EXPECT_TRUE(TakeReports().empty());
    for (const int outside : {-1, INT_MAX}) {
        // A valid id is mixed with one outside the tree, below it with -1 and above it with
        // INT_MAX. The call yields a single report that names the whole parameter, so a valid
        // neighbour does not make the set acceptable.
        std::unordered_set<int> refused{1, outside};
        CSharp_OctreeDriver_DownSampleMaskBlocks(octree, &refused, 0);
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << outside;
        EXPECT_EQ(reports[0].kind, "range");
        EXPECT_EQ(reports[0].parameter, "nodes");
    }

    // A driver of the host's, bound with the session as its host, reads the same voxels.
    void* project = CSharp_VoxelProject_GetProjectFile(m_project);
    void* base = CSharp_VoxelProject_SWIGUpcast(m_project);
    void* bound = CSharp_new_OctreeDriver();
    // Before Init the driver has no tree, so even the root is null. This makes the same question
    // after Init a real check of the binding.
    EXPECT_EQ(CSharp_OctreeDriver_GetNodeByID(bound, 0), nullptr);
    // The project's own transformation and render schemes are lent to the second driver, so both
    // drivers work from the same settings and their answers can be compared.
    CSharp_OctreeDriver_Init(bound, project, CSharp_BaseProject_GetTransformation(base),
                             CSharp_VoxelProject_GetRenderSchemes(m_project), nullptr, m_core, 0);
    EXPECT_NE(CSharp_OctreeDriver_GetNodeByID(bound, 0), nullptr);
    EXPECT_EQ(CSharp_OctreeDriver_GetMaxCachedBlockCount(bound), CSharp_OctreeDriver_GetMaxCachedBlockCount(octree));
    // Voxel positions from the volume's centre: some hit a blob.
    unsigned int brightest = 0;
    for (const glm::vec3& at : {glm::vec3(0.0f), glm::vec3(3.0f, -2.0f, 1.0f), glm::vec3(-6.0f, 5.0f, -2.0f)}) {
        void* position = CSharp_new_vec3(at.x, at.y, at.z);
        const unsigned int value = CSharp_OctreeDriver_GetValueAtPosition(bound, 0, 0, position);
        EXPECT_EQ(value, CSharp_OctreeDriver_GetValueAtPosition(octree, 0, 0, position));
        brightest = std::max(brightest, value);
        CSharp_delete_vec3(position);
    }
    EXPECT_GT(brightest, 0u);
    // The driver goes before the project handle it was bound with, the reverse of the order in
    // which they were obtained.
    CSharp_delete_OctreeDriver(bound);
    CSharp_delete_Project(project);
    EXPECT_TRUE(TakeReports().empty());
}

// The session's drone camera keeps what the host sets (a point that is not finite is refused),
// comes on with a capture receiver, and reports null values; exhibit mode hides the virtual
// display's side views.
TEST_F(OpenProjectExportsGLTest, TheSessionsDroneAndScreenSaverAnswerTheHost) {
    void* drone = CSharp_Core_GetDroneCamera(m_core);
    ASSERT_NE(drone, nullptr);
    // Copies the values out and deletes the handle, since each point getter gives the host an
    // object of its own. The handle is dead once this returns.
    auto vec3 = [](void* handle) {
        const glm::vec3 value(CSharp_vec3_x_get(handle), CSharp_vec3_y_get(handle), CSharp_vec3_z_get(handle));
        CSharp_delete_vec3(handle);
        return value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs a setter with its getter, so the focus point and the drone position go through exactly
    // the same steps.
    struct PointCase {
        const char* name;
        void (*set)(void*, void*);
        void* (*get)(void*);
    };
    const PointCase points[] = {
        {"focus", CSharp_DroneCamera_SetFocusPoint, CSharp_DroneCamera_GetFocusPoint},
        {"position", CSharp_DroneCamera_SetDronePosition, CSharp_DroneCamera_GetDronePosition},
    };
    for (const PointCase& point : points) {
        SCOPED_TRACE(point.name);
        void* given = CSharp_new_vec3(1.5f, -2.0f, 0.25f);
        point.set(drone, given);
        // The same handle is sent again with one component made NaN. The getter must still return
        // the first point, so a single bad component is enough to refuse the whole set.
        CSharp_vec3_y_set(given, nan);
        point.set(drone, given);
        CSharp_delete_vec3(given);
        // Exact comparison works because 1.5, -2 and 0.25 have exact binary forms. A stored NaN
        // would fail it, as NaN equals nothing.
        EXPECT_EQ(vec3(point.get(drone)), glm::vec3(1.5f, -2.0f, 0.25f));
    }
    CSharp_DroneCamera_SetFocusMode(drone, 2);
    EXPECT_EQ(CSharp_DroneCamera_GetFocusMode(drone), 2);
    // The two flags differ so that a swap on the way in or out would show.
    void* dirty = CSharp_new_BoolPair__SWIG_1(1, 0);
    CSharp_DroneCamera_SetAreMenusDirty(drone, dirty);
    CSharp_delete_BoolPair(dirty);
    dirty = CSharp_DroneCamera_GetAreMenusDirty(drone);
    EXPECT_TRUE(CSharp_BoolPair_first_get(dirty));
    EXPECT_FALSE(CSharp_BoolPair_second_get(dirty));
    CSharp_delete_BoolPair(dirty);
    void* sizes = CSharp_new_ScreenBufferSizes();
    CSharp_ScreenBufferSizes_m_framebufferWidth_set(sizes, 320);
    CSharp_ScreenBufferSizes_m_framebufferHeight_set(sizes, 180);
    CSharp_DroneCamera_SetCaptureSize(drone, sizes);
    CSharp_delete_ScreenBufferSizes(sizes);
    // Read from the C++ object, after the handle that carried the size was deleted, so the camera
    // must have kept the value itself.
    EXPECT_EQ(static_cast<DroneCamera*>(drone)->GetCaptureSize().m_framebufferWidth, 320);

    EXPECT_FALSE(CSharp_DroneCamera_GetIsDroneEnabled(drone));
    CSharp_DroneCamera_SetDroneEnabled(drone, 1);
    EXPECT_TRUE(CSharp_DroneCamera_GetIsDroneEnabled(drone));
    void* receiver = CSharp_DroneCamera_GetCaptureReceiver(drone);
    EXPECT_NE(receiver, nullptr);
    // The receiver handle is the host's to delete. The drone goes on working afterwards, as the
    // update that follows shows.
    CSharp_delete_CaptureReciever(receiver);
    CSharp_DroneCamera_Update(drone);
    void* transform = CSharp_DroneCamera_GetTransform(drone);
    ASSERT_NE(transform, nullptr);
    const glm::mat4& matrix = *static_cast<glm::mat4*>(transform);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(matrix[c][r]));
    // The transform is a matrix made for the caller, so it is freed with its real type. The
    // reference above ends with it.
    delete static_cast<glm::mat4*>(transform);
    CSharp_DroneCamera_SetDroneEnabled(drone, 0);
    EXPECT_FALSE(CSharp_DroneCamera_GetIsDroneEnabled(drone));
    // Drops whatever the steps so far reported, the refused points included, so that the list
    // below holds the three null calls alone.
    TakeReports();

    CSharp_DroneCamera_SetFocusPoint(drone, nullptr);
    CSharp_DroneCamera_SetAreMenusDirty(drone, nullptr);
    CSharp_DroneCamera_SetCaptureSize(drone, nullptr);
    // Comparing the whole vector checks the number and the order of the reports along with their
    // text: one for each call, in call order.
    EXPECT_EQ(TakeReportMessages(), (std::vector<std::string>{"Attempt to dereference null glm::vec3",
                                                             "Attempt to dereference null std::pair< bool,bool >",
                                                             "Attempt to dereference null KZ::ScreenBufferSizes"}));

    void* saver = CSharp_Core_GetScreenSaver(m_core);
    void* display = CSharp_Core_GetVirtualDisplay(m_core);
    ASSERT_NE(saver, nullptr);
    ASSERT_NE(display, nullptr);
    // Both side views are made visible first. Otherwise finding them hidden in exhibit mode would
    // prove nothing.
    CSharp_VirtualDisplay_SetViewVisible(display, 1, 1);
    CSharp_VirtualDisplay_SetViewVisible(display, 2, 1);
    EXPECT_FALSE(CSharp_ScreenSaver_GetIsExhibitMode(saver));
    CSharp_ScreenSaver_SetIsExhibitMode(saver, 1);
    EXPECT_TRUE(CSharp_ScreenSaver_GetIsExhibitMode(saver));
    EXPECT_FALSE(CSharp_VirtualDisplay_IsViewVisible(display, 1));
    EXPECT_FALSE(CSharp_VirtualDisplay_IsViewVisible(display, 2));
    // A tenth of a second passes, too little for the saver to come on, even in exhibit mode.
    CSharp_ScreenSaver_Update(saver, 0.1f);
    EXPECT_FALSE(CSharp_ScreenSaver_GetIsScreenSaverOn(saver));
    CSharp_ScreenSaver_SetIsExhibitMode(saver, 0);
    EXPECT_FALSE(CSharp_ScreenSaver_GetIsExhibitMode(saver));
}

// The display's views by index (none outside 0 to 7), its surface as a copy, the controller
// forms of the hit test (the short form is the long one with the menu open), and the selector's receivers; null records and controllers reported.
TEST_F(OpenProjectExportsGLTest, TheDisplaysViewsAndTheSelectorsReceiversAnswerTheHost) {
    void* display = CSharp_Core_GetVirtualDisplay(m_core);
    ASSERT_NE(display, nullptr);
    // The same display seen as its C++ class, used as the reference for what the exports return.
    VirtualDisplay& own = *static_cast<VirtualDisplay*>(display);
    // The values lie just below the range, just above it and far beyond it. Bind and DrawCursor
    // return nothing, so for them the check is that they come back and leave no report.
    for (const int view : {-1, 8, 1 << 30}) {
        EXPECT_EQ(CSharp_VirtualDisplay_GetFrameBuffer(display, view), nullptr) << view;
        CSharp_VirtualDisplay_Bind(display, view);
        CSharp_VirtualDisplay_DrawCursor(display, view);
    }
    for (int view = 0; view < 8; ++view) {
        // The frame buffer is the engine's own object, so the pointers must be equal. The surface
        // below is a copy, so its contents are compared and the copy is deleted in each pass.
        EXPECT_EQ(CSharp_VirtualDisplay_GetFrameBuffer(display, view), own.GetFrameBuffer(view)) << view;
        void* surface = CSharp_VirtualDisplay_GetSurface(display, view);
        ASSERT_NE(surface, nullptr);
        const KZ::GUIScreen expected = own.GetSurface(view);
        EXPECT_EQ(static_cast<KZ::GUIScreen*>(surface)->width, expected.width) << view;
        EXPECT_EQ(static_cast<KZ::GUIScreen*>(surface)->height, expected.height) << view;
        delete static_cast<KZ::GUIScreen*>(surface);
    }
    CSharp_VirtualDisplay_Draw(display, nullptr, 0);

    // An empty controller pointer behind a valid address. It counts as a given argument and is
    // accepted here, unlike the null handles at the end of the test, which are reported.
    KZ::VR::IControllerPtr none;
    CSharp_VirtualDisplay_SetControllers(display, &none, &none);
    // Takes the record's values and deletes it at once, because each hit test returns a new record
    // to the host.
    auto hit = [](void* record) {
        const MenuViewIntersection value = *static_cast<MenuViewIntersection*>(record);
        CSharp_delete_MenuViewIntersection(record);
        return value;
    };
    // A controller the display was not given is the engine's assertion, then no hit.
    MenuViewIntersection shortForm, longForm;
    {
        // Each guard's scope holds a single call, so the short form and the long form each have to
        // raise the assertion.
        QvTest::ExpectAssertion unknown;
        shortForm = hit(CSharp_VirtualDisplay_GetIntersection__SWIG_1(display, &none));
    }
    {
        QvTest::ExpectAssertion unknown;
        longForm = hit(CSharp_VirtualDisplay_GetIntersection__SWIG_0(display, &none, 1));
    }
    EXPECT_EQ(shortForm.view, longForm.view);
    EXPECT_EQ(shortForm.distance, longForm.distance);
    EXPECT_EQ(shortForm.normalizedPosition, longForm.normalizedPosition);

    void* selector = CSharp_Core_GetVRSelector(m_core);
    ASSERT_NE(selector, nullptr);
    KZ::BasicEvents::OnMouseMoveEvent move;
    move.x = 10.0f;
    move.y = 20.0f;
    move.windowWidth = 600;
    move.windowHeight = 400;
    KZ::BasicEvents::OnMouseButtonEvent press{};
    KZ::BasicEvents::GUIAction action{};
    CSharp_VRSelector_EventReceiver_OnEvent__SWIG_1(selector, &move);
    // The record was value-initialised, so this is an event with all its fields zero. After the
    // three kinds of event the selector must still be in state 0.
    CSharp_VRSelector_EventReceiver_OnEvent__SWIG_0(selector, &press);
    CSharp_VRSelector_EventReceiver_OnEvent__SWIG_2(selector, &action);
    EXPECT_EQ(CSharp_VRSelector_GetCurrentState(selector), 0);
    EXPECT_TRUE(TakeReports().empty());

    CSharp_VirtualDisplay_SetControllers(display, nullptr, &none);
    EXPECT_EQ(CSharp_VirtualDisplay_GetIntersection__SWIG_0(display, nullptr, 1), nullptr);
    CSharp_VRSelector_EventReceiver_OnEvent__SWIG_1(selector, nullptr);
    // Three calls with one null argument each give three reports. In the first, the empty second
    // controller adds nothing.
    EXPECT_EQ(TakeReportMessages(), (std::vector<std::string>{"Attempt to dereference null KZ::VR::IControllerPtr",
                                                             "Attempt to dereference null KZ::VR::IControllerPtr",
                                                             "KZ::BasicEvents::OnMouseMoveEvent const & type is null"}));
}

// Core publishes its display's handle in its grab scene; once a host gives the display a scene
// handle of its own, a hand reaching where the old one stood grabs nothing.
TEST_F(OpenProjectExportsGLTest, TheDisplaysReplacedHandleLeavesCoresGrabScene) {
    auto& display = *static_cast<VirtualDisplay*>(CSharp_Core_GetVirtualDisplay(m_core));
    auto& grabs = *static_cast<ObjectScene*>(CSharp_Core_GetObjectScene(m_core));
    // Holding the old sphere keeps it alive through the replacement. When the last check finds
    // nothing, it is because the scene let go of the sphere, not because the sphere was destroyed.
    const std::shared_ptr<InteractiveSphere> own = display.GetHandleObject();
    const glm::vec3 at(0.0f, 5.0f, -3.0f);
    own->SetTransform(at, glm::mat4(1.0f));
    own->m_enabled = true;
    // Proves that the sphere can be grabbed at this point before the replacement. Without it the
    // null at the end could just mean a wrong position or a disabled sphere.
    ASSERT_EQ(grabs.GetClosestObject(at, 0.01f), own);

    ProjectOnionHost onions{SessionLink{}};
    OnionHandlePtr handle = onions.AddHandle(0.2f);
    // The export takes the address of the handle, not the object behind it. The next check
    // compares the sphere the display now holds with the one belonging to this handle.
    CSharp_VirtualDisplay_SetHandleObject(&display, &handle);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(display.GetHandleObject(), ProjectOnionHost::SceneSphere(handle));
    EXPECT_EQ(grabs.GetClosestObject(at, 0.01f), nullptr);
}

// The tool chains reach the host as Core's shared handle. A screen saver the host makes puts
// nothing back in exhibit mode until it is given them, then both hands' default tools; Core's
// own saver and selector were given them at start. The selector the host initialises keeps the
// chain. Null, empty and (checked build) foreign handles are refused and change nothing.
TEST_F(OpenProjectExportsGLTest, TheToolchainHandleReachesTheSaverAndTheSelector) {
    void* handle = CSharp_Core_GetToolchainManager(m_core);
    ASSERT_NE(handle, nullptr);
    // Asking twice gives the same address, so the handle is Core's own shared pointer and not a
    // copy made for each call. The host does not delete it.
    EXPECT_EQ(CSharp_Core_GetToolchainManager(m_core), handle);
    // The handle points at a shared_ptr, so it takes the cast and then get() to reach the manager.
    ToolchainManager* tools = static_cast<std::shared_ptr<ToolchainManager>*>(handle)->get();
    ASSERT_EQ(tools, static_cast<Core*>(m_core)->GetToolchainManager());
    // Hands for the chains (the desktop session may have none).
    auto right = std::make_shared<KZ::VR::DesktopController>("right");
    auto left = std::make_shared<KZ::VR::DesktopController>("left");
    tools->OnControllersChanged({right, left}, left, right);
    // Moves both hands off the default, so that a later transformTool can only have come from a
    // saver. The asserts leave this lambda alone, not the test that calls it.
    auto pickOtherTools = [tools] {
        ASSERT_TRUE(tools->SetTool(true, "LabelTool"));
        ASSERT_TRUE(tools->SetTool(false, "LabelTool"));
    };

    void* saver = CSharp_new_ScreenSaver(m_core);
    pickOtherTools();
    CSharp_ScreenSaver_SetIsExhibitMode(saver, 1);
    EXPECT_EQ(tools->GetToolName(true), "LabelTool");
    CSharp_ScreenSaver_SetToolchain(saver, handle);
    // Exhibit mode was already on, yet the tools change now: setting the flag acts on every call,
    // not just when its value changes.
    CSharp_ScreenSaver_SetIsExhibitMode(saver, 1);
    EXPECT_EQ(tools->GetToolName(true), "transformTool");
    EXPECT_EQ(tools->GetToolName(false), "transformTool");
    EXPECT_TRUE(TakeReports().empty());

    std::shared_ptr<ToolchainManager> empty;
    CSharp_ScreenSaver_SetToolchain(saver, nullptr);
    // An empty shared pointer is treated like a null handle and gives the same message, although
    // its address is valid.
    CSharp_ScreenSaver_SetToolchain(saver, &empty);
    CSharp_ScreenSaver_SetToolchain(nullptr, handle);
    CSharp_Core_GetToolchainManager(nullptr);
    EXPECT_EQ(TakeReportMessages(), (std::vector<std::string>{"Attempt to dereference null std::shared_ptr< Toolchain >",
                                                             "Attempt to dereference null std::shared_ptr< Toolchain >",
                                                             "Attempt to dereference null ScreenSaver",
                                                             "Attempt to dereference null Core"}));
    // A handle of another type is recognised just in builds that check handles, so this step runs
    // in those alone.
    if (QvBindings::HandlesChecked()) {
        void* raster = CSharp_new_Raster();
        CSharp_ScreenSaver_SetToolchain(saver, raster);
        CSharp_delete_Raster(raster);
        EXPECT_EQ(TakeReportMessages(),
                  (std::vector<std::string>{"Attempt to use a handle of another type as std::shared_ptr< Toolchain >"}));
    }
    // The hands are moved off the default again. The saver can put it back only if it still has
    // the chain it was given before the refused calls.
    pickOtherTools();
    CSharp_ScreenSaver_SetIsExhibitMode(saver, 1);
    EXPECT_EQ(tools->GetToolName(true), "transformTool") << "the refusals kept the chain";
    CSharp_delete_ScreenSaver(saver);

    pickOtherTools();
    CSharp_ScreenSaver_SetIsExhibitMode(CSharp_Core_GetScreenSaver(m_core), 1);
    EXPECT_EQ(tools->GetToolName(false), "transformTool");
    CSharp_ScreenSaver_SetIsExhibitMode(CSharp_Core_GetScreenSaver(m_core), 0);
    // Core's selector was not touched by this test, so the chain it holds is the one it received
    // from Core.
    EXPECT_EQ(static_cast<VRSelector*>(CSharp_Core_GetVRSelector(m_core))->GetToolchain(), tools);

    void* selector = CSharp_new_VRSelector(m_core);
    CSharp_VRSelector_Init(selector, CSharp_Core_GetEventManager(m_core), CSharp_Core_GetMenuStateMachine(m_core),
                           handle);
    EXPECT_TRUE(TakeReports().empty());
    auto& own = *static_cast<VRSelector*>(selector);
    EXPECT_EQ(own.GetToolchain(), tools);
    EXPECT_NE(own.GetPanel(), nullptr);
    EXPECT_EQ(CSharp_VRSelector_GetCurrentState(selector), 0);
    // The event manager and the state machine are null as well, but the report is about the chain
    // alone and the selector keeps what it had.
    CSharp_VRSelector_Init(selector, nullptr, nullptr, &empty);
    EXPECT_EQ(TakeReportMessages(), (std::vector<std::string>{"Attempt to dereference null std::shared_ptr< Toolchain >"}));
    EXPECT_EQ(own.GetToolchain(), tools);
    CSharp_delete_VRSelector(selector);
    // Takes the test's controllers away from the chains, which belong to Core and live on after
    // the test's pointers are gone.
    tools->OnControllersChanged({}, nullptr, nullptr);
}

// A host's own mask and image export, made with the core, writes what export-masks writes:
// slices of the source's size (not its padded blocks), row 0 on top as the source had it.
TEST_F(OpenProjectExportsGLTest, AHostsSliceExportHasTheSourcesSizeAndOrientation) {
    const glm::ivec3 source(13, 9, 5);
    ProjectIO::Project project = QvTest::MakePatternProject(s_dir->Path(), "pattern", source, ProjectIO::UINT16, 1);
    ASSERT_FALSE(project.IsEmpty());
    // Without padding the two sizes would be equal, and an export that used the wrong one would
    // still pass.
    ASSERT_NE(project.GetProjectDimensionsInUnitVoxels(), source);
    // Records the source's size in the project, whose own dimensions are the padded ones.
    project.GetDBAccessor().WriteValue(ProjectIO::k_sourceVoxelsKey, glm::vec3(source));
    // Labels in the top right corner of each slice only: a flipped slice shows them at the bottom.
    const auto label = [](int x, int y, int z) { return uint16_t(x >= 8 && y < 3 ? 1 + z : 0); };
    QvTest::PaintMasks(project, label);
    void* extractor = CSharp_new_MaskOctreeRasterExtractor(m_core);
    ASSERT_NE(extractor, nullptr);
    // The extractor receives the address of a local project, so the extractor is deleted before
    // that project goes out of scope.
    CSharp_MaskOctreeRasterExtractor_SetProject(extractor, &project);
    const std::filesystem::path folder = s_dir->Path() / "slices";
    EXPECT_TRUE(CSharp_MaskOctreeRasterExtractor_ExportTiffFile(extractor, (folder.string() + "/").c_str())) << s_log;
    CSharp_delete_MaskOctreeRasterExtractor(extractor);
    EXPECT_TRUE(TakeReports().empty());
    for (const std::string kind : {"Mask", "Image"}) {
        for (int z = 0; z < source.z; ++z) {
            // File numbers start at 1, so slices 0 to 4 are found in files Z-1 to Z-5, with masks
            // and images in folders of their own.
            const std::string name = "pattern_" + kind + "_Z-" + std::to_string(z + 1) + ".tiff";
            // A file that cannot be opened becomes an empty provider, and the size check that
            // follows then fails with the file's name.
            DataProvider slice = OpenTIFF((folder / kind / name).string()).ValueOr({});
            ASSERT_EQ(slice.GetSize(), glm::ivec3(source.x, source.y, 1)) << name;
            const Raster plane = slice.ReadBlock({0, 0, 0}, {source.x, source.y, 1}, 0);
            ASSERT_TRUE(plane.Valid()) << name;
            // Mismatches are counted, so a bad slice gives one failure and not as many as 13 * 9 =
            // 117.
            int wrong = 0;
            for (int y = 0; y < source.y; ++y)
                for (int x = 0; x < source.x; ++x) {
                    // Rows are read in file order, y = 0 first, so a flipped slice puts the labels
                    // in rows 6 to 8 and fails the comparison.
                    const uint16_t got = reinterpret_cast<const uint16_t*>(plane.GetScanLinePtr(y, 0))[x];
                    const double expected =
                        kind == "Mask" ? label(x, y, z) : QvTest::PatternValue(x, y, z, 0, ProjectIO::UINT16);
                    wrong += got != expected;
                }
            EXPECT_EQ(wrong, 0) << name;
        }
        // The source has five slices, so a sixth file would mean that the export ran on past the
        // source.
        EXPECT_FALSE(std::filesystem::exists(folder / kind / ("pattern_" + kind + "_Z-6.tiff")));
    }
}

}  // namespace
