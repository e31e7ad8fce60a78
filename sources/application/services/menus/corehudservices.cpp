/*
 * Builds the services of the head-up display and of the monitor laser. Both are sets of small
 * callbacks that read a session object when called and give a neutral value when it is missing:
 * null, false, 0, the origin or an identity matrix. The one with real work is renderMessage, which
 * measures a text and then has a label texture made to fit it.
 */
#include "application/services/menus/corehudservices.h"

#include <algorithm>

#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "dronecamera/dronecamera.h"
#include "kzframework/kzcamera.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"

HUD::Services MakeHUDServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::Camera* const camera = HandedIn(core, objects.camera, "camera");
    HUD::Services services;
    services.geometry = objects.geometryRenderer;
    // May give null, as may the camera callback below, so the display has to test both before use.
    services.world = [worldTransform = objects.worldTransform] { return static_cast<const KZ::VRWorldTransform*>(worldTransform); };
    services.camera = [camera] { return static_cast<const KZ::Camera*>(camera); };
    services.inVR = [vrSelector = objects.vrSelector] {
        const VRSelector* selector = vrSelector;
        return selector && selector->ShouldUseVirtualDisplay();
    };
    services.muted = [multiplayerClient = objects.multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client && client->GetIsMuted();
    };
    // Returns the texture together with its size in pixels, so the caller can keep the text's
    // proportions when it draws the message.
    services.renderMessage = [labelTextures = core.HandCell(&SessionObjects::labelTextures)](const std::string& text, const glm::vec4& background) {
        HUD::MessageTexture message;
        LabelTextureFactory* labels = labelTextures;
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        // Without the label factory or a ready text engine the message comes back as constructed,
        // with no texture set here.
        if (!labels || !engine.IsInitialised()) return message;
        const int32_t font = engine.GetFontIndex("Large");
        const std::array<int32_t, 2> measured = engine.MeasureText(text, {60, 0, 0, 100}, font);
        // Adds 20 pixels to each dimension as a margin: a text measured at 180 by 24 gets a
        // texture of 200 by 44. The size must be set before the next call, which takes it as the
        // texture's size.
        message.size = glm::ivec2(measured[0] + 20, measured[1] + 20);
        message.texture = labels->GetLabelTexture(text, glm::vec4(255.0f), background, font, message.size, false);
        return message;
    };
    services.loadWarningIcon = [] { return KZ::TextureManager::GetInstance().GetTexture("warningIconRed.pvr", true); };
    services.withOpenGL = true;
    return services;
}

MonitorLaser::Services MakeMonitorLaserServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::Camera* const camera = HandedIn(core, objects.camera, "camera");
    MonitorLaser::Services services;
    services.geometry = objects.geometryRenderer;
    services.vrState = [vrSelector = objects.vrSelector] {
        const VRSelector* selector = vrSelector;
        return selector ? selector->GetCurrentState() : 0;
    };
    // The pointer is taken out of its smart pointer and carries no ownership, so the caller must
    // not delete it.
    services.vr = [vrSelector = objects.vrSelector]() -> KZ::VR::IVRBackend* {
        const VRSelector* selector = vrSelector;
        return selector ? selector->GetVR().get() : nullptr;
    };
    services.droneEnabled = [droneCamera = core.HandLater(&SessionObjects::droneCamera)] {
        const DroneCamera* drone = droneCamera;
        return drone && drone->GetIsDroneEnabled();
    };
    services.viewMatrix = [camera] {
        // Without a camera the view is the identity, which places the viewer at the origin looking
        // along the default axis.
        return camera ? camera->GetViewMatrix() : glm::mat4(1.0f);
    };
    services.viewerPosition = [worldTransform = objects.worldTransform] {
        const KZ::VRWorldTransform* world = worldTransform;
        return world ? world->GetTransformedCenter() : glm::vec3(0.0f);
    };
    return services;
}
