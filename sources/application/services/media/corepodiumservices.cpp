/*
 * Assembles what the podium needs from the session: drawing and scene objects are copied over as
 * they are, and the rest is wrapped in callbacks or small adapter objects. DroneStudioCamera
 * adapts the drone camera to the podium's interface, and the narration buttons and teleprompter
 * come from their own builders. Previews pass through both ways, with the current one read from
 * Core's live state, a new one set through Core, and project previews created on request.
 */
#include "application/services/media/corepodiumservices.h"

#include <memory>

#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/services/media/corenarrationservices.h"
#include "application/services/media/corepresentationservices.h"
#include "application/services/media/coreteleprompterservices.h"
#include "datalibraries/narrationlibrary.h"
#include "application/frame/hud.h"
#include "dronecamera/dronecamera.h"
#include "keyframes/keyframemanager.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"

namespace {

// The studio camera the podium's button and handle switch and move.
class DroneStudioCamera : public PodiumStudioCamera {
public:
    // Holds a reference and makes no null tests, so it can be built only for an existing drone
    // camera, which has to outlive it.
    explicit DroneStudioCamera(DroneCamera& drone) : m_drone(drone) {}
    bool GetIsDroneEnabled() const override { return m_drone.GetIsDroneEnabled(); }
    void SetDroneEnabled(bool enabled) override { m_drone.SetDroneEnabled(enabled); }
    glm::vec3 GetDronePosition() const override { return m_drone.GetDronePosition(); }
    void SetDronePosition(const glm::vec3& position) override { m_drone.SetDronePosition(position); }

private:
    DroneCamera& m_drone;
};

}  // namespace

PodiumServices MakePodiumServices(Core& core) {
    const SessionObjects objects = core.Objects();
    HUD* const hud = HandedIn(core, objects.hud, "HUD");
    KeyFrameManager* const keyFrames = HandedIn(core, objects.keyFrames, "key frame manager");
    MultiplayerClient* const multiplayerClient = HandedIn(core, objects.multiplayerClient, "multiplayer client");
    PresentationManager* const presentationManager = HandedIn(core, objects.presentations, "presentation manager");
    const OpenProjects* const projects = objects.projects;
    VRSelector* const vrSelector = HandedIn(core, objects.vrSelector, "VR selector");
    PodiumServices services;
    services.geometry = objects.geometryRenderer;
    services.objects = objects.objectScene;
    services.imageArc = objects.imageArc;
    services.imageRender = objects.imageRender;
    services.materials = objects.materialFactory;
    services.labels = objects.labelTextures;
    services.camera = objects.camera;
    services.worldTransform = objects.worldTransform;
    // Without a drone camera studioCamera is left unset, and likewise the teleprompter below, so a
    // missing device shows as an empty entry and not as an adapter around nothing.
    if (DroneCamera* drone = objects.droneCamera)
        services.studioCamera = std::make_shared<DroneStudioCamera>(*drone);
    if (Teleprompter* teleprompter = objects.teleprompter) services.teleprompter = MakePodiumTeleprompter(*teleprompter);
    Core* session = &core;
    services.multiplayerState = [multiplayerClient] {
        MultiplayerClient* client = multiplayerClient;
        return client ? client->GetState() : 0;
    };
    services.projectName = [projects] {
        BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    // This captured session is Core's live state and hides the Core pointer of the same name. The
    // preview is read from it at each call, so a change made later is seen.
    services.getPreview = [session = &core.Live()] { return session->preview; };
    services.setPreview = [session](Preview* preview) { session->SetPreview(preview); };
    services.narration = MakePodiumNarration(core);
    services.narrationFileNames = [narrationLibrary = core.HandCell(&SessionObjects::narrationLibrary)] {
        std::vector<std::string> names;
        // The folder and the last extension are cut off, so a file intro.v2.bin is listed as
        // intro.v2. Without a library the list is empty.
        if (NarrationLibrary* library = narrationLibrary)
            for (const std::filesystem::path& file : library->GetFiles()) names.push_back(file.stem().string());
        return names;
    };
    services.showNotification = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowNotification(text, milliseconds);
    };
    services.presentationState = [presentationManager] {
        PresentationManager* presentations = presentationManager;
        return presentations ? presentations->GetState() : 0;
    };
    services.stopPresentation = [presentationManager] {
        if (PresentationManager* presentations = presentationManager) presentations->StopPlaying();
    };
    // Each call makes a new preview that the caller owns, with its services built from the
    // session's objects at that moment. The return type is spelled out because make_unique gives a
    // pointer to ProjectPreview, which has to convert to the base type.
    services.createProjectPreview = [session]() -> std::unique_ptr<Preview> {
        return std::make_unique<ProjectPreview>(MakeProjectPreviewServices(*session));
    };
    // The podium stands, turns and takes presses only in the headset.
    services.vrActive = [vrSelector] {
        const VRSelector* selector = vrSelector;
        return selector && selector->ShouldUseVirtualDisplay();
    };
    services.keyFramesCapturing = [keyFrames] {
        return keyFrames && keyFrames->GetIsCapturing();
    };
    return services;
}
