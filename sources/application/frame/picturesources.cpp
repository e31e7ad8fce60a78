#include "application/frame/picturesources.h"

#include "application/core/core.h"
#include "kzframework/kzassert.h"

PictureSources PictureSources::From(const Core& core) {
    PictureSources sources;
    sources.multiplayerClient = core.GetMultiplayerClient();
    sources.localServer = core.GetLocalServer();
    sources.menus = core.GetMenuStateMachine();
    sources.narration = core.GetNarrationPlayer();
    sources.presentations = core.GetPresentationManager();
    sources.capture = core.GetCaptureManager();
    sources.keyFrames = core.GetKeyFrameManager();
    sources.screenSaver = core.GetScreenSaver();
    sources.drone = core.GetDroneCamera();
    sources.tutorial = core.GetTutorial();
    sources.hud = core.GetHUD();
    sources.room = core.GetRoom();
    sources.camera = core.GetCamera();
    sources.worldTransform = core.GetVRWorldTransform();
    sources.selector = core.GetVRSelector();
    sources.geometry = core.GetGeometryRenderer();
    sources.drawings = core.GetDrawingManager();
    sources.projects = &core.GetOpenProjects();
    sources.spheres = core.GetInstancedMeshRenderer();
    const struct {
        const char* name;
        const void* object;
    } all[] = {{"multiplayer client", sources.multiplayerClient}, {"local server", sources.localServer},
               {"menu state machine", sources.menus},              {"narration player", sources.narration},
               {"presentation manager", sources.presentations},   {"capture manager", sources.capture},
               {"key frame manager", sources.keyFrames},          {"screen saver", sources.screenSaver},
               {"drone camera", sources.drone},                   {"tutorial", sources.tutorial},
               {"HUD", sources.hud},                              {"room", sources.room},
               {"camera", sources.camera},                        {"world transform", sources.worldTransform},
               {"VR selector", sources.selector},                 {"geometry renderer", sources.geometry},
               {"drawing manager", sources.drawings},             {"instanced meshes", sources.spheres}};
    for (const auto& entry : all) {
        if (entry.object) continue;
        QVASSERT(entry.object, "A window session draws its frames without its %s", entry.name);
        break;
    }
    return sources;
}
