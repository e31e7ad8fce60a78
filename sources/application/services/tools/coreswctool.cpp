/*
 * Gives the skeleton tracing tool its view of the session and registers it. Projects are looked up
 * at call time, and the HUD, capture, key frame and label objects are resolved from handles on
 * use, so they may appear after registration. The geometry renderer and the shared geometry are
 * pointers copied at registration.
 */
#include "application/services/tools/coreswctool.h"

#include <memory>

#include "capture/capturemanager.h"
#include "capture/snapshotfile.h"
#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "multiplayer/usergeometrysync.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/swctool/swctoolregistration.h"

void RegisterSWCToolForCore(ComponentRegistry& registry, Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    auto s = std::make_shared<SWCToolServices>();
    s->project = [projects] { return BaseProject::ToVoxelProject(projects->GetProject()); };
    s->boundProject = [projects]() -> VoxelProject* {
        VoxelProject* attached = projects->GetAttachedProject();
        VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject());
        // The attached project counts as bound only if a binding exists and it is not the open
        // project itself, so one edit is not applied twice to the same project.
        return attached && projects->HasBoundProject() && attached != open ? attached : nullptr;
    };
    s->geometry = objects.geometryRenderer;
    s->lines = objects.userGeometrySync;
    s->capturingKeyFrames = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        KeyFrameManager* keys = keyFrames;
        return keys && keys->GetIsCapturing();
    };
    s->notify = [hudObject = core.HandLater(&SessionObjects::hud)](const std::string& text, int milliseconds, float scale) {
        if (HUD* hud = hudObject) hud->ShowNotification(text, milliseconds, scale);
    };
    s->progress = [hudObject = core.HandLater(&SessionObjects::hud)](float fraction) {
        HUD* hud = hudObject;
        if (!hud) return;
        // A negative fraction is the signal to take the bar away: -1 hides it, while 0 shows an
        // empty bar.
        if (fraction < 0.0f) {
            hud->HideProgressBar();
            return;
        }
        // The bar is opened on the first report only, so a run that reports 0.1, 0.2 and 0.3 shows
        // it once and then just moves it.
        if (!hud->IsProgressShown()) hud->ShowProgressBar();
        hud->SetProgress(fraction);
    };
    s->snapshot = [captureObject = core.HandLater(&SessionObjects::capture)](const std::string& picture) {
        // The picture size is fixed at 1920 x 1080, whatever the window size; without a capture
        // manager no picture is requested.
        if (CaptureManager* capture = captureObject) RequestPngSnapshot(*capture, {1920, 1080}, picture);
    };
    s->texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    s->label = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](const std::string& text, KZ::TexturePtr reuse, glm::ivec2 size, bool opaque) -> KZ::TexturePtr {
        LabelTextureFactory* factory = labelTextures;
        // Without a factory the caller's texture goes back unchanged, so storing the result never
        // loses a texture that was there.
        if (!factory) return reuse;
        const int font = KZ::TextEngine::GetInstance().GetFontIndex("Large");
        // The old texture is moved in, so the caller must carry on with the returned pointer. With
        // opaque false the black background gets alpha 0.
        return factory->RenderInto(std::move(reuse), text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, opaque ? 1.0f : 0.0f),
                                   font, size, false);
    };
    // The services are complete before this line; after the move s is empty and can take no more
    // closures.
    RegisterSWCTool(registry, std::move(s));
}
