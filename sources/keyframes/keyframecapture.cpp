// Preparing the renderer for capturing an animation (highest resolution, finest stride, no
// foveation) and putting it back afterwards, and the reset of the viewer's placement.
#include <cmath>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Null when the project has no render schemes, no current render or no "Stride" parameter, so
// callers must check. The pointer leads into the project's own render, so writing through it
// changes that render directly.
RenderSchemes::Render::FloatParameter* FindStride(VoxelProject& project) {
    // The project's own copy of its render: the loaded list is only the pattern for new projects.
    RenderSchemes* schemes = project.GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    return render ? render->FindFloatParameter("Stride") : nullptr;
}

}  // namespace

void KeyFrameManager::SaveStrideAndFoveation(VoxelProject* project) {
    if (!project) return;
    // The attached project uses slot 1 and the other slot 0, so both can be saved during one
    // capture without overwriting each other.
    SavedRendering& saved = m_saved[project->GetIsAttached() ? 1 : 0];
    if (RenderSchemes::Render::FloatParameter* stride = FindStride(*project)) {
        // The current value has to be read before the minimum replaces it, or there would be
        // nothing to go back to.
        saved.stride = stride->value;
        stride->value = stride->min;
    }
    const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
    // A project whose renderer is gone is recorded as not foveated.
    saved.foveated = renderer && renderer->IsFoveated();
    saved.hasFoveation = true;
}

void KeyFrameManager::RestoreStrideAndFoveation(VoxelProject* project) {
    if (!project) return;
    SavedRendering& saved = m_saved[project->GetIsAttached() ? 1 : 0];
    // -1 marks an empty slot. It is set again only once the stride has been written back, so a
    // value whose parameter cannot be found now stays saved for a later call.
    if (saved.stride != -1.0f) {
        if (RenderSchemes::Render::FloatParameter* stride = FindStride(*project)) {
            stride->value = saved.stride;
            saved.stride = -1.0f;
        }
    }
    // Only a foveation saved at the start of this capture is put back: a capture that
    // changed nothing leaves the user's choice alone.
    if (!saved.hasFoveation) return;
    // The renderer is held weakly and may have gone since the save. The saved foveation is dropped
    // in that case too.
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock())
        renderer->SetFoveated(saved.foveated);
    saved.hasFoveation = false;
}

// The flag changes before any early return, so a capture without high data quality or without a
// voxel project still counts as capturing; only the preparation is skipped.
void KeyFrameManager::SetIsCapturing(bool capturing) {
    m_flags.isCapturing = capturing;
    VoxelProject* project = BaseProject::ToVoxelProject(KeyFrameServices::Ask(m_services.project));
    VoxelProject* attached = KeyFrameServices::Ask(m_services.attachedProject);
    if (capturing) {
        if (!ConfigManager::GetBoolVariable("useHighDataQuality") || !project) return;
        if (MenuStateMachine* menus = KeyFrameServices::Ask(m_services.menus)) {
            // Bounded: a state that stays open after its pop cannot hold the capture up.
            for (int i = 0; i < 256 && menus->IsMenuOpen(); ++i) menus->PopState();
        }
        for (VoxelProject* p : {project, attached}) {
            if (!p) continue;
            p->GetOctreeDriver().SetForceHighRes(true);
            // Saving comes before foveation is switched off; the other way round, the saved state
            // would be false whatever the user had chosen.
            SaveStrideAndFoveation(p);
            if (const std::shared_ptr<DenseVoxelRenderer> renderer = p->GetDVR().lock()) renderer->SetFoveated(false);
        }
        return;
    }
    // Ending a capture rounds the time down to a multiple of 100 ms, for example 1234 to 1200.
    // This and the restoring run even if the preparation was skipped; the empty slots then leave
    // stride and foveation alone.
    TruncateTime();
    for (VoxelProject* p : {project, attached}) {
        if (!p) continue;
        p->GetOctreeDriver().SetForceHighRes(false);
        RestoreStrideAndFoveation(p);
    }
}

void KeyFrameManager::ResetCameraTransformation() {
    m_playIntro = false;
    KZ::VRWorldTransform* world = KeyFrameServices::Ask(m_services.worldTransform);
    KZ::Camera* camera = KeyFrameServices::Ask(m_services.camera);
    MultiplayerClient* client = KeyFrameServices::Ask(m_services.multiplayerClient);
    const bool connected = client && client->GetState() == MultiplayerClient::Connected;
    // Without a virtual display or a multiplayer connection the placement is a fixed one.
    // Otherwise it is worked out below from where the camera looks and how high the project
    // reaches.
    if (!KeyFrameServices::Ask(m_services.shouldUseVirtualDisplay) && !connected) {
        if (world) world->SetRotation(0.0f);
        if (camera) camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        if (world) world->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
        return;
    }
    if (m_flags.isCapturing || connected || KeyFrameServices::Ask(m_services.isDroneEnabled) || !world || !camera)
        return;
    float b = 0.0f;
    if (BaseProject* project = KeyFrameServices::Ask(m_services.project)) {
        if (ITransformation* transformation = project->GetTransformation()) {
            transformation->Reset();
            // Taken after the reset, so this is the world height of the box's maximum corner in
            // the project's default placement. It stays 0 without a project.
            b = transformation->LocalToWorld(transformation->GetBoundingBox().max).y;
        }
    }
    const float c = KeyFrameServices::Ask(m_services.vrSelectorState) == 2 ? world->GetOffset().z : 0.0f;
    glm::vec2 xy(camera->GetDirection());
    const float length = glm::length(xy);
    // A camera looking straight along z has no heading in the xy plane; (0, 1) stands in and
    // avoids a division by zero.
    xy = length > 0.0f && std::isfinite(length) ? xy / length : glm::vec2(0.0f, 1.0f);
    // The clamp keeps rounding from pushing the argument beyond 1, where acos gives NaN. The angle
    // lies between 0 and pi and has lost its sign.
    const float theta = std::acos(glm::clamp(xy.y, -1.0f, 1.0f));
    const float s = std::sin(theta), co = std::cos(theta);
    // Recovers the sign by testing whether the heading equals (sin theta, cos theta). Heading (1,
    // 0) gives theta = pi/2 and passes, so pi/2 is added; (-1, 0) gives the same theta but fails,
    // so pi/2 is subtracted.
    const bool turnsForward = std::fabs(xy.y * s - xy.x * co) < 0.0001f && std::fabs(1.0f - (xy.x * s + xy.y * co)) < 0.0001f;
    world->SetRotation(world->GetRotation() + (turnsForward ? theta : -theta));
    // The x and y offsets are cleared and the new rotation is set before the centre is read,
    // because the final offset is computed from that centre. With m.y = 1.0 and b = 0.3 the final
    // y offset is -1.8.
    world->SetOffset(glm::vec3(0.0f, 0.0f, c));
    const glm::vec3 m = world->GetTransformedCenter();
    world->SetOffset(glm::vec3(-m.x, -m.y - (b + 0.5f), c));
}
