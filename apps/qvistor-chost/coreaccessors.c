/*
 * Asks a running engine's Core for its parts and turns the answers into printed lines and a 0 or 1
 * result. CheckCoreObjects walks a constant table of names and accessors, so covering one more
 * session object takes one more row. HandOverProjects makes two projects, gives them to Core and
 * compares the handles that come back with the ones it gave. The object check also reads the
 * shared host error record, which is filled only once the host callbacks are registered.
 */
#include "coreaccessors.h"

#include <stdio.h>
#include <string.h>

#include "hostcallbacks.h"
#include "qvistorexports.h"

/* One table row: an accessor, the name to report it under, and whether a null answer is tolerated. */
typedef struct CoreObject {
    /* Printed after "Core_Get" in the failure line, so it has to equal the end of the accessor's
       name: "Camera" gives Core_GetCamera. */
    const char* name;
    /* Takes the Core handle. The answer is only tested for null here, so nothing is kept or freed. */
    void* (*get)(void*);
    /* The slot's class is not built yet, so Core may answer null; built, it must answer. */
    int mayBeNull;
} CoreObject;

/* Every session object of Core, in name order; the projects are asked apart. */
static const CoreObject k_objects[] = {
    {"AudioRecorder", CSharp_Core_GetAudioRecorder, 0},
    {"AudioScene", CSharp_Core_GetAudioScene, 0},
    {"AvatarManager", CSharp_Core_GetAvatarManager, 0},
    {"Camera", CSharp_Core_GetCamera, 0},
    {"CaptureManager", CSharp_Core_GetCaptureManager, 0},
    {"CardManager", CSharp_Core_GetCardManager, 0},
    {"ConfettiManager", CSharp_Core_GetConfettiManager, 0},
    {"ConfirmationPrompt", CSharp_Core_GetConfirmationPrompt, 0},
    {"DDEHandler", CSharp_Core_GetDDEHandler, 0},
    {"DrawingManager", CSharp_Core_GetDrawingManager, 0},
    {"DroneCamera", CSharp_Core_GetDroneCamera, 0},
    {"EventManager", CSharp_Core_GetEventManager, 0},
    {"FlipMenu", CSharp_Core_GetFlipMenu, 0},
    {"GeometryRenderer", CSharp_Core_GetGeometryRenderer, 0},
    {"HUD", CSharp_Core_GetHUD, 0},
    {"ImageArc", CSharp_Core_GetImageArc, 0},
    {"ImageRender", CSharp_Core_GetImageRender, 0},
    {"InputManager", CSharp_Core_GetInputManager, 0},
    {"InstancedMeshRenderer", CSharp_Core_GetInstancedMeshRenderer, 0},
    {"KeyFrameManager", CSharp_Core_GetKeyFrameManager, 0},
    {"LabelTextureFactory", CSharp_Core_GetLabelTextureFactory, 0},
    {"LocalServer", CSharp_Core_GetLocalServer, 0},
    {"MaskOctreeExtractor", CSharp_Core_GetMaskOctreeExtractor, 0},
    {"MaskStatsCalculator", CSharp_Core_GetMaskStatsCalculator, 0},
    {"MaterialFactory", CSharp_Core_GetMaterialFactory, 0},
    {"MenuStateMachine", CSharp_Core_GetMenuStateMachine, 0},
    {"MonitorLaser", CSharp_Core_GetMonitorLaser, 0},
    {"MultiplayerClient", CSharp_Core_GetMultiplayerClient, 0},
    {"NNGListener", CSharp_Core_GetNNGListener, 0},
    {"NarrationLibrary", CSharp_Core_GetNarrationLibrary, 0},
    {"NarrationPlayer", CSharp_Core_GetNarrationPlayer, 0},
    {"ObjectScene", CSharp_Core_GetObjectScene, 0},
    {"Podium", CSharp_Core_GetPodium, 0},
    {"PresentationLibrary", CSharp_Core_GetPresentationLibrary, 0},
    {"PresentationManager", CSharp_Core_GetPresentationManager, 0},
    {"PresentationsDataSupplier", CSharp_Core_GetPresentationsDataSupplier, 0},
    {"Preview", CSharp_Core_GetPreview, 0},
    {"PythonScriptLibrary", CSharp_Core_GetPythonScriptLibrary, 0},
    {"Room", CSharp_Core_GetRoom, 0},
    {"ScreenSaver", CSharp_Core_GetScreenSaver, 0},
    {"ServerSecretaryRelay", CSharp_Core_GetServerSecretaryRelay, 0},
    {"SupplementalFileManager", CSharp_Core_GetSupplementalFileManager, 0},
    {"SupplementalLibrary", CSharp_Core_GetSupplementalLibrary, 0},
    {"Tablet", CSharp_Core_GetTablet, 1},
    {"Teleprompter", CSharp_Core_GetTeleprompter, 1},
    {"TeleprompterScriptLibrary", CSharp_Core_GetTeleprompterScriptLibrary, 0},
    {"ToolchainManager", CSharp_Core_GetToolchainManager, 0},
    {"UserGeometrySync", CSharp_Core_GetUserGeometrySync, 0},
    {"VRSelector", CSharp_Core_GetVRSelector, 0},
    {"VRWorldTransform", CSharp_Core_GetVRWorldTransform, 0},
    {"VaultraRelay", CSharp_Core_GetVaultraRelay, 0},
    {"ViewDataSupplier", CSharp_Core_GetViewDataSupplier, 0},
    {"VirtualDisplay", CSharp_Core_GetVirtualDisplay, 0},
    {"VoiceCommandManager", CSharp_Core_GetVoiceCommandManager, 0},
    {"VolumeLibrary", CSharp_Core_GetVolumeLibrary, 0},
    {"WorldState", CSharp_Core_GetWorldState, 0},
    {"Wristwatch", CSharp_Core_GetWristwatch, 0},
};

/* The loop goes on after a null answer, so one run names every failing accessor. A null from a row
   with mayBeNull set is listed but does not fail the check. */
int CheckCoreObjects(void* core) {
    int answered = 0, failed = 0;
    char notBuilt[256] = "";
    /* Empties the error record, so that what it holds after the loop was reported during the loop
       and not by an earlier call. */
    TakeHostError();
    for (size_t i = 0; i < sizeof k_objects / sizeof k_objects[0]; ++i) {
        const CoreObject* object = &k_objects[i];
        if (object->get(core)) {
            ++answered;
        } else if (object->mayBeNull) {
            /* The bound of strncat leaves out the terminator, hence the - 1. With "Tablet" already
               in the text, 256 - 6 - 1 = 249 more characters fit; a longer list would be cut. */
            if (notBuilt[0]) strncat(notBuilt, ", ", sizeof notBuilt - strlen(notBuilt) - 1);
            strncat(notBuilt, object->name, sizeof notBuilt - strlen(notBuilt) - 1);
        } else {
            fprintf(stderr, "qvistor-chost run: Core_Get%s answered null on a running engine\n", object->name);
            failed = 1;
        }
    }
    /* A reported error fails the check even when every accessor answered; the message is that of
       the first error in the loop. */
    HostError error = TakeHostError();
    if (error.count) {
        fprintf(stderr, "qvistor-chost run: asking Core reported: %s\n", error.message);
        failed = 1;
    }
    /* With only Tablet and Teleprompter null, this prints 55 of 57. */
    printf("core objects: %d of %d answer; not built yet: %s\n", answered,
           (int)(sizeof k_objects / sizeof k_objects[0]), notBuilt[0] ? notBuilt : "none");
    return failed;
}

/* Both handles are written out before the checks, so the caller has them to delete after a result
   of 1 too. */
int HandOverProjects(void* core, void** open, void** attached) {
    *open = CSharp_new_VoxelProject(core, 0);
    *attached = CSharp_new_VoxelProject(core, 1);
    /* Read before the hand-over: with an attached project already there, the HasAttachedProject
       answer below would prove nothing. */
    int hadAttached = CSharp_Core_HasAttachedProject(core);
    CSharp_Core_SetProject(core, *open);
    CSharp_Core_SetAttachedProject(core, *attached);
    /* One of the two is the current project (the one the user works on), the other the previous. */
    void* current = CSharp_Core_GetCurrentProject(core);
    void* previous = CSharp_Core_GetPreviousProject(core);
    /* The current and previous projects must differ and each be one of the two handles, so either
       order passes but the same project twice does not. */
    int ok = *open && *attached && !hadAttached && CSharp_Core_HasAttachedProject(core) &&
             CSharp_Core_GetProject(core) == *open && CSharp_Core_GetAttachedProject(core) == *attached &&
             current && previous && current != previous && (current == *open || current == *attached) &&
             (previous == *open || previous == *attached);
    printf("core projects: %s\n", ok ? "handed over and answered" : "WRONG");
    return ok ? 0 : 1;
}
