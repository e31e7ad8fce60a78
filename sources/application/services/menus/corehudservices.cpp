#include "application/services/menus/corehudservices.h"

#include <algorithm>

#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "dronecamera/dronecamera.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kztextengine/kztextengine.h"
#include "kzframework/kztextengine/labeltexturefactory.h"
#include "kzframework/kztexture/kztexturemanager.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"

HUD::Services MakeHUDServices(Core& core) {
    KZ::Camera* const camera = HandedIn(core, core.GetCamera(), "camera");
    HUD::Services services;
    services.geometry = core.GetGeometryRenderer();
    services.world = [&core] { return static_cast<const KZ::VRWorldTransform*>(core.GetVRWorldTransform()); };
    services.camera = [camera] { return static_cast<const KZ::Camera*>(camera); };
    services.inVR = [&core] {
        const VRSelector* selector = core.GetVRSelector();
        return selector && selector->ShouldUseVirtualDisplay();
    };
    services.muted = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client && client->GetIsMuted();
    };
    services.renderMessage = [&core](const std::string& text, const glm::vec4& background) {
        HUD::MessageTexture message;
        LabelTextureFactory* labels = core.GetLabelTextureFactory();
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        if (!labels || !engine.IsInitialised()) return message;
        const int32_t font = engine.GetFontIndex("Large");
        const std::array<int32_t, 2> measured = engine.MeasureText(text, {60, 0, 0, 100}, font);
        message.size = glm::ivec2(measured[0] + 20, measured[1] + 20);
        message.texture = labels->GetLabelTexture(text, glm::vec4(255.0f), background, font, message.size, false);
        return message;
    };
    services.loadWarningIcon = [] { return KZ::TextureManager::GetInstance().GetTexture("warningIconRed.pvr", true); };
    services.withOpenGL = true;
    return services;
}

MonitorLaser::Services MakeMonitorLaserServices(Core& core) {
    KZ::Camera* const camera = HandedIn(core, core.GetCamera(), "camera");
    MonitorLaser::Services services;
    services.geometry = core.GetGeometryRenderer();
    services.vrState = [&core] {
        const VRSelector* selector = core.GetVRSelector();
        return selector ? selector->GetCurrentState() : 0;
    };
    services.vr = [&core]() -> KZ::VR::IVRBackend* {
        const VRSelector* selector = core.GetVRSelector();
        return selector ? selector->GetVR().get() : nullptr;
    };
    services.droneEnabled = [&core] {
        const DroneCamera* drone = core.GetDroneCamera();
        return drone && drone->GetIsDroneEnabled();
    };
    services.viewMatrix = [camera] {
        return camera ? camera->GetViewMatrix() : glm::mat4(1.0f);
    };
    services.viewerPosition = [&core] {
        const KZ::VRWorldTransform* world = core.GetVRWorldTransform();
        return world ? world->GetTransformedCenter() : glm::vec3(0.0f);
    };
    return services;
}
