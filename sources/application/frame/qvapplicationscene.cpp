// The desktop view while only its volumes move (a project turned by a drag): the scene around
// them (room, sky, whatever else the view shows) is the same from frame to frame, so it is
// drawn once, kept, and the moving frames lay the volumes over the kept copy. A still view is
// always drawn whole, so the picture the user stops at is the one drawn from scratch.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include "application/core/openprojects.h"
#include "kzframework/kzcamera.h"
#include "materialmanager/primativemeshrenderer.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "application/frame/scenecache.h"

qvApplication::SceneUse qvApplication::ChooseSceneUse(const KZ::Camera& camera) {
    const PictureSources& sources = m_pictureSources;
    if (!sources.projects) return SceneUse::Draw;  // no window objects: nothing is kept
    KZ::DepthKey& key = m_sceneKey;
    MakePictureKey(key, false);
    key.Add(camera.GetProjectionMatrix());
    key.Add(camera.GetViewMatrix());
    key.Add(m_vrViewport);
    // Parts that move on their own, and the instanced spheres (counting points follow the
    // volumes), cannot be kept.
    if (IsPictureBusy()) key.MarkUnknown();
    if (const PrimativeMeshRenderer* spheres = sources.spheres; spheres && spheres->GetInstanceCount() > 0)
        key.MarkUnknown();
    const bool known = key.IsKnown();
    const KZ::DepthKey::Digest digest = known ? key.GetDigest() : KZ::DepthKey::Digest{};
    // Only a scene the same as the last frame's is worth keeping: one that changes every
    // frame (a camera on the move) would be copied for nothing.
    const bool steady = known && m_lastSceneKnown && digest == m_lastSceneDigest;
    m_lastSceneKnown = known;
    m_lastSceneDigest = digest;
    const double now = glfwGetTime();
    if (!steady || now - m_sceneKeptSeconds >= k_refreshSeconds) {
        if (m_sceneCache) m_sceneCache->Forget();
        if (!steady) return SceneUse::Draw;
    }
    bool moving = false;
    for (VoxelProject* project :
         {BaseProject::ToVoxelProject(sources.projects->GetProject()), sources.projects->GetAttachedProject()})
        moving = moving || (project && project->GetOctree().WillDrawMoved(camera));
    if (!moving) return SceneUse::Draw;
    if (m_sceneCache && m_sceneCache->Holds(digest, m_vrViewport.m_framebufferWidth, m_vrViewport.m_framebufferHeight))
        return SceneUse::Over;
    return SceneUse::DrawAndKeep;
}

void qvApplication::KeepScene() {
    if (!m_sceneCache) m_sceneCache = std::make_unique<SceneCache>();
    m_sceneCache->Keep(m_lastSceneDigest, m_vrViewport.m_framebufferWidth, m_vrViewport.m_framebufferHeight);
    m_sceneKeptSeconds = glfwGetTime();
}

void qvApplication::DrawOverKeptScene(KZ::Camera& camera) {
    // One volume drawn alone needs no target of its own: it is laid in the window over the
    // kept picture copied there, reading the kept depth, and nothing tests against the
    // window's. Two volumes, or one with slices, geometry or meshes, need the depth of the very
    // target drawn into (the volume stops at the geometry; the second sees the first's).
    const OpenProjects* projects = m_pictureSources.projects;
    const VoxelProject* open = projects ? BaseProject::ToVoxelProject(projects->GetProject()) : nullptr;
    const bool inWindow = open && !projects->GetAttachedProject() && !open->DrawsBesideVolume();
    const uint32_t depth = m_sceneCache->BeginOver(inWindow, m_screenViewport.m_framebufferWidth,
                                                   m_screenViewport.m_framebufferHeight);
    // The depth the volumes read is the kept scene's, single-sampled.
    KZ::DepthKey& depthKey = m_sceneDepthKey;
    depthKey.Reset();
    depthKey.Add(m_lastSceneDigest);
    depthKey.Add(depth);
    DrawProjects(static_cast<int>(depth), false, camera, &depthKey);
}

int64_t qvApplication::GetKeptSceneFrames() const { return m_sceneCache ? m_sceneCache->GetReuseCount() : 0; }
