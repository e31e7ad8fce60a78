// The volume project's cut planes and slabs. The octree driver holds the planes; the mesh
// set is clipped by the same ones.
#include <vector>

#include "meshes/meshset/meshset.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

// A slab set earlier is dropped first, so the new plane does not join the slab's pair. The index
// is read after the octree has taken the plane, which puts the mesh set's copy in the same slot.
void VoxelProject::SetCutPlaneObject(const glm::vec4& plane, bool share) {
    if (m_isSlabActive) {
        m_octree.ResetCutplane(true);
        m_isSlabActive = false;
    }
    m_octree.SetCutPlaneObject(plane, share);
    if (m_meshSet) m_meshSet->SetCutPlane(plane, m_octree.GetCutplaneIndex());
}

void VoxelProject::NextCutplaneObject() { m_octree.NextCutplane(); }

void VoxelProject::PreviousCutplaneObject() { m_octree.PreviousCutplane(); }

void VoxelProject::ResetCutPlaneObject() {
    m_octree.ResetCutplane(true);
    m_isSlabActive = false;
    if (m_meshSet) m_meshSet->SetActiveCutPlaneCount(0);
}

void VoxelProject::SetSlab(const glm::vec4& a, const glm::vec4& b, bool share) {
    // The reset also zeroes the mesh set's plane count, so the count of two is set after it.
    ResetCutPlaneObject();
    if (m_meshSet) m_meshSet->SetActiveCutPlaneCount(2);
    m_octree.SetCutPlaneObject(a, share);
    if (m_meshSet) m_meshSet->SetCutPlane(a, m_octree.GetCutplaneIndex());
    // Moving to the next slot keeps b from overwriting a; stepping back afterwards makes the first
    // plane current again.
    NextCutplaneObject();
    m_octree.SetCutPlaneObject(b, share);
    if (m_meshSet) m_meshSet->SetCutPlane(b, m_octree.GetCutplaneIndex());
    PreviousCutplaneObject();
    ShareCutPlanes();
    m_isSlabActive = true;
}

// Sends the whole plane list at once; without a client it does nothing.
void VoxelProject::ShareCutPlanes() {
    MultiplayerClient* client = GetSession().GetMultiplayerClient();
    if (!client) return;
    std::vector<glm::vec4> planes = m_octree.GetCutPlaneList();
    client->UpdateCutplanes(planes);
}
