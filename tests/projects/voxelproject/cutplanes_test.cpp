// Cut planes of the volume project: planes placed by hand and slabs, what the other users
// receive, the head slab for a head pose, the plane colours and the mesh set's clipping.
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "meshes/meshset/meshset.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/cutplanemanager.h"
#include "projects/headslabmanager.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "sharingsession.h"
#include "statesync/worldstate.h"

namespace {

using QvTest::SharingSession;

// A project placed in the room without the renderers that need a window.
class PlacedProject : public VoxelProject {
public:
    // The transformation is set here because a head slab is computed in the room and has to be
    // carried into project space through it.
    explicit PlacedProject(ProjectSession* session) : VoxelProject(session, false) {
        m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
    }
};

// Signed distance of the point from the plane for a unit normal in xyz. For the plane (0, 0, 1,
// -0.1) a point at z = 0.3 gives 0.2, on the kept side, and one at z = 0 gives -0.1, cut away.
float Side(const glm::vec4& plane, const glm::vec3& point) { return glm::dot(glm::vec3(plane), point) + plane.w; }

}  // namespace

TEST(VoxelProjectCutPlanes, APlanePlacedByHandEndsASlab) {
    SharingSession session;
    VoxelProject project(&session, false);
    // Plane a keeps z >= 0.1 and b keeps z <= 0.3, so together they leave a slab 0.2 thick. Plane
    // c faces along x and cannot be mistaken for either.
    const glm::vec4 a(0, 0, 1, -0.1f), b(0, 0, -1, 0.3f), c(1, 0, 0, 0);
    // Moves the index to 2 first. Otherwise the check for 0 below would pass even if SetSlab left
    // the index alone.
    project.NextCutplaneObject();
    project.NextCutplaneObject();
    project.SetSlab(a, b, true);
    EXPECT_TRUE(project.GetIsSlabActive());
    EXPECT_EQ(project.GetPlaneCount(), 2);
    EXPECT_EQ(project.GetOctree().GetCutplaneIndex(), 0) << "the index is back at the slab's first plane";
    EXPECT_EQ(project.GetPlaneList()[0], a);
    EXPECT_EQ(project.GetPlaneList()[1], b);
    // The slab reached the shared state.
    EXPECT_EQ(session.m_world.GetCutplane(0), a);
    EXPECT_EQ(session.m_world.GetCutplane(1), b);
    EXPECT_EQ(session.m_world.GetCutplane(2), glm::vec4(0.0f));

    // A single plane replaces the whole slab: c takes slot 0, slot 1 is cleared to zero and the
    // count drops from 2 to 1.
    project.SetCutPlaneObject(c, false);
    EXPECT_FALSE(project.GetIsSlabActive());
    EXPECT_EQ(project.GetPlaneCount(), 1);
    EXPECT_EQ(project.GetPlaneList()[0], c);
    EXPECT_EQ(project.GetPlaneList()[1], glm::vec4(0.0f));

    // Without a slab, planes add up at the current index.
    project.NextCutplaneObject();
    // The index has moved from 0 to 1, so a goes in beside c instead of replacing it.
    project.SetCutPlaneObject(a, false);
    EXPECT_EQ(project.GetPlaneCount(), 2);
    // After this call the world state mirrors the list: c in slot 0, where the slab's a was, and a
    // in slot 1, where b was.
    project.ShareCutPlanes();
    EXPECT_EQ(session.m_world.GetCutplane(0), c);
    EXPECT_EQ(session.m_world.GetCutplane(1), a);

    project.ResetCutPlaneObject();
    EXPECT_EQ(project.GetPlaneCount(), 0);
    EXPECT_FALSE(project.GetIsSlabActive());
}

TEST(VoxelProjectCutPlanes, TheIndexWrapsForwardAndStopsAtZeroBackward) {
    VoxelProject project(nullptr, false);
    project.PreviousCutplaneObject();
    EXPECT_EQ(project.GetOctree().GetCutplaneIndex(), 0);
    // There are ten slots, 0 to 9. Nine steps from 0 reach the last one and the tenth wraps to 0,
    // while a step back from 0 stays there.
    for (int i = 0; i < 9; ++i) project.NextCutplaneObject();
    EXPECT_EQ(project.GetOctree().GetCutplaneIndex(), 9);
    project.NextCutplaneObject();
    EXPECT_EQ(project.GetOctree().GetCutplaneIndex(), 0);
}

TEST(HeadSlab, KeepsWhatLiesBetweenNearAndFarInFrontOfTheViewer) {
    // A turned room, a head looking level along +y (its -z axis), a moved and scaled project.
    KZ::VRWorldTransform world;
    world.SetRotation(0.6f);
    world.SetOffset(glm::vec3(0.3f, -0.2f, 0.0f));
    world.SetPivot(glm::vec3(0.1f, -1.0f, 1.4f));
    world.SetReferenceMatrix(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
    UserCoordinateFrameTransformation transformation;
    // Position, rotation and scale all differ from the identity, so leaving one out of the
    // conversion would shift the planes. At a scale of 0.02, one room unit is 50 project units.
    transformation.SetPosition(glm::vec3(0.2f, 0.4f, 1.1f));
    transformation.SetRotation(glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3))));
    transformation.SetScale(0.02f);

    // The width is the far plane's distance from the head, not the slab's thickness. The samples
    // at 0.58 and 0.62 bracket that plane, those at 0.38 and 0.42 the near one.
    const float width = 0.6f;
    glm::vec4 nearPlane, farPlane;
    HeadSlabManager::ComputeSlab(world, transformation, width, nearPlane, farPlane);

    const glm::vec3 head = world.GetTransformedPivot();
    // Column 2 of the matrix is the head's z axis in the room, and the view runs along its
    // negative.
    const glm::vec3 forward = -glm::vec3(world.GetCombinedMatrix()[2]);
    // Test points are laid out in the room, where the distances are meant, and then taken into
    // project space, where the planes are given.
    const glm::mat4 toProject = transformation.GetInverseCorrectedTransform();
    const struct {
        float distance;
        bool kept;
    } cases[] = {{0.1f, false}, {0.38f, false}, {0.42f, true}, {0.5f, true}, {0.58f, true}, {0.62f, false}, {2.0f, false}};
    for (const auto& c : cases) {
        // Sideways offsets do not matter: the planes face the viewing axis.
        const glm::vec3 across = 0.05f * glm::normalize(glm::cross(forward, glm::vec3(0, 0, 1)));
        for (const glm::vec3 aside : {glm::vec3(0.0f), across}) {
            const glm::vec3 point(toProject * glm::vec4(head + c.distance * forward + aside, 1.0f));
            const bool kept = Side(nearPlane, point) >= 0.0f && Side(farPlane, point) >= 0.0f;
            EXPECT_EQ(kept, c.kept) << "at " << c.distance << " in front";
        }
    }
    // A width below the near distance keeps nothing.
    HeadSlabManager::ComputeSlab(world, transformation, 0.3f, nearPlane, farPlane);
    // The far plane now lies in front of the near one, so the two kept sides do not overlap. At
    // 0.2 a point fails the near plane, at 0.5 the far one, and at 0.35 both.
    for (float d = 0.0f; d < 1.0f; d += 0.05f) {
        const glm::vec3 point(toProject * glm::vec4(head + d * forward, 1.0f));
        EXPECT_FALSE(Side(nearPlane, point) >= 0.0f && Side(farPlane, point) >= 0.0f) << d;
    }
}

TEST(HeadSlab, UpdatePlacesTheSlabOnlyWhileEnabled) {
    SharingSession session;
    PlacedProject project(&session);
    KZ::VRWorldTransform world;
    world.SetPivot(glm::vec3(0.0f, 0.0f, 1.5f));
    HeadSlabManager slab;
    // A new manager is disabled, so this update must leave the project without planes. The same
    // call places two once it is enabled.
    slab.Update(world, project);
    EXPECT_EQ(project.GetPlaneCount(), 0);
    slab.SetIsEnabled(true);
    slab.SetIsRightHand(true);
    slab.Update(world, project);
    EXPECT_TRUE(project.GetIsSlabActive());
    EXPECT_EQ(project.GetPlaneCount(), 2);
    EXPECT_NE(session.m_world.GetCutplane(0), glm::vec4(0.0f));
}

TEST(CutPlaneManager, AColourMovedToTheBackIsTheLastToBeUsedAgain) {
    CutPlaneManager manager;
    EXPECT_EQ(manager.GetColor(0), glm::vec4(255, 51, 51, 255));
    EXPECT_EQ(manager.GetColor(9), glm::vec4(127, 0, 255, 255));
    const glm::vec4 fifth = manager.GetColor(4);
    // Taking out entry 3 moves the later ones down by one: the former entry 4 is now at 3, and the
    // moved colour sits at 9.
    manager.MoveColorToBack(3);
    EXPECT_EQ(manager.GetColor(9), glm::vec4(255, 0, 255, 255));
    EXPECT_EQ(manager.GetColor(3), fifth);
    // Indices just outside 0 to 9 on either side must leave the order as it is.
    manager.MoveColorToBack(10);
    manager.MoveColorToBack(-1);
    EXPECT_EQ(manager.GetColor(9), glm::vec4(255, 0, 255, 255));
    EXPECT_EQ(manager.GetRefreshFlags(), std::make_pair(true, true));
}

TEST(MeshSet, CutPlanesAreKeptInMeshSetSpace) {
    MeshSet meshes(false);
    // A mesh-set point is scaled by 0.5 and then shifted by 2 to reach project space. So z = 2.5
    // becomes 3.25, which the plane at 3 keeps, and z = 1.5 becomes 2.75, which it cuts.
    meshes.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 2.0f)));
    meshes.SetLocalMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
    // Keep z >= 3 of project space: z >= 2 in mesh-set space after the scale and the shift.
    meshes.SetCutPlane(glm::vec4(0, 0, 1, -3.0f), 0);
    meshes.SetActiveCutPlaneCount(1);
    EXPECT_TRUE(meshes.IsKept(glm::vec3(0.0f, 0.0f, 2.5f)));
    EXPECT_FALSE(meshes.IsKept(glm::vec3(5.0f, 5.0f, 1.5f)));
    // The count decides which stored planes apply. With 0 nothing is clipped, although slot 0
    // still holds its plane.
    meshes.SetActiveCutPlaneCount(0);
    EXPECT_TRUE(meshes.IsKept(glm::vec3(5.0f, 5.0f, 1.5f)));
    // The count is clamped to the ten slots, and slot 10 in the last call is the first index past
    // them.
    meshes.SetActiveCutPlaneCount(12);
    EXPECT_EQ(meshes.GetCutPlaneCount(), 10);
    meshes.SetCutPlane(glm::vec4(1.0f), 10);  // ignored
}
