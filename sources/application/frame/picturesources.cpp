/*
 * Copies the session's object pointers into the plain struct that the frame reads, and checks them
 * once at that moment. The pointers are borrowed: nothing here owns, locks or refreshes them, so a
 * copy is good only while the session's objects live and has to be made again for a new session. A
 * missing object does not stop the copy; it stays null in the result.
 */
#include "application/frame/picturesources.h"

#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "kzframework/kzassert.h"

PictureSources PictureSources::From(const SessionObjects& objects) {
    PictureSources sources;
    sources.multiplayerClient = objects.multiplayerClient;
    sources.localServer = objects.localServer;
    sources.menus = objects.menuStateMachine;
    sources.narration = objects.narrationPlayer;
    sources.presentations = objects.presentations;
    sources.capture = objects.capture;
    sources.keyFrames = objects.keyFrames;
    sources.screenSaver = objects.screenSaver;
    sources.drone = objects.droneCamera;
    sources.tutorial = objects.tutorial;
    sources.hud = objects.hud;
    sources.room = objects.room;
    sources.camera = objects.camera;
    sources.worldTransform = objects.worldTransform;
    sources.selector = objects.vrSelector;
    sources.geometry = objects.geometryRenderer;
    sources.drawings = objects.drawings;
    sources.projects = objects.projects;
    sources.spheres = objects.instancedSpheres;
    // Pairs each checked pointer with the name a report prints. The project handle is copied above
    // but has no row here, so its absence is not reported.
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
        // Only the first gap in table order is reported: with both the HUD and the room missing,
        // the report names the HUD and the loop ends.
        if (entry.object) continue;
        QVASSERT(entry.object, "A window session draws its frames without its %s", entry.name);
        break;
    }
    return sources;
}
