/*
 * Gives the menu state machine its view of the session and, through AddMirrorServices, what the
 * mirror of another user's menu needs. Shared values are read from the world state, while changes
 * go out through the multiplayer client. Since those objects may not exist yet when the callbacks
 * are built, each callback looks its object up when called and falls back to a neutral value. Tool
 * names are the exception to plain reading: they are kept in a small cache between calls.
 */
#include "application/services/menus/coremenuservices.h"

#include <cmath>

#include "configsettings/configsettings.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kzgui/kzguiloader.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "statesync/sectiontable.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

MenuMachineServices MakeMenuMachineServices(Core& core) {
    const SessionObjects objects = core.Objects();
    MenuMachineServices services;
    services.input = objects.inputManager;
    services.events = objects.eventManager;
    // The client and the world state are made after the machine: handed later, in Core's completion step.
    services.clientState = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        // Before the client is handed over, the machine sees the same state as when it is offline.
        return client ? client->GetState() : static_cast<int32_t>(MultiplayerClient::Offline);
    };
    services.userId = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        // -1 stands for no user while there is no client.
        return client ? client->GetUserId() : -1;
    };
    services.sharedMenuState = [worldState = core.HandLater(&SessionObjects::worldState)] {
        const StateSync::WorldState* state = worldState;
        return state ? state->GetNarrationMenuState() : uint16_t{0};
    };
    services.sharedMenusOpen = [worldState = core.HandLater(&SessionObjects::worldState)] {
        const StateSync::WorldState* state = worldState;
        return state ? state->Read<uint32_t>(StateSync::Global::k_areMenusOpen) : 0u;
    };
    services.updateNarrationMenuState = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](uint16_t menuState) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateNarrationMenuState(menuState);
    };
    services.updateAreMenusOpen = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](uint32_t mask, bool open) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateAreMenusOpen(mask, open);
    };
    services.updateNarrationMenuTransform = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](const glm::mat4& transform) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateNarrationMenuTransform(transform);
    };
    // Completes the same object: the services set above stay, and the mirror's are added beside
    // them.
    AddMirrorServices(core, services);
    return services;
}

void AddMirrorServices(Core& core, MenuMachineServices& services) {
    const SessionObjects objects = core.Objects();
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    services.sharedMenuTransform = [worldState = core.HandLater(&SessionObjects::worldState)] {
        const StateSync::WorldState* state = worldState;
        return state ? state->Read<glm::mat4>(StateSync::Global::k_narrationMenuTransform) : glm::mat4(1.0f);
    };
    services.handTransform = [worldState = core.HandLater(&SessionObjects::worldState)](int slot, bool right) {
        const StateSync::WorldState* state = worldState;
        // Slots outside 0 to k_slotCount - 1 get the identity; reading on would land outside the
        // array of hand transforms.
        if (!state || slot < 0 || slot >= int(StateSync::Global::k_slotCount)) return glm::mat4(1.0f);
        // The first of a slot's hands is its left one, as the tool names are.
        const uint32_t base = right ? StateSync::Global::k_secondHandTransform : StateSync::Global::k_firstHandTransform;
        // A transform takes 64 bytes, 16 floats of 4 bytes, so slot 3 is read 192 bytes after the
        // base.
        return state->Read<glm::mat4>(base + 64u * uint32_t(slot));
    };
    // Gives the whole mask of one side, not the answer for one slot.
    services.radialOpenMask = [worldState = core.HandLater(&SessionObjects::worldState)](bool right) {
        const StateSync::WorldState* state = worldState;
        return state ? state->Read<uint32_t>(right ? StateSync::Global::k_areRightRadialMenusOpen
                                                   : StateSync::Global::k_areLeftRadialMenusOpen)
                     : 0u;
    };
    services.radialSelection = [worldState = core.HandLater(&SessionObjects::worldState)](int slot, bool right) {
        const StateSync::WorldState* state = worldState;
        if (!state || slot < 0 || slot >= int(StateSync::Global::k_slotCount)) return uint8_t{0};
        const uint32_t base = right ? StateSync::Global::k_rightRadialMenuSelection : StateSync::Global::k_leftRadialMenuSelection;
        // Selections are one byte each, so slot 3 is simply base + 3.
        return state->Read<uint8_t>(base + uint32_t(slot));
    };
    // The lists are read again when their section moved, and twice a second or so besides
    // (a list of the same length in the same place), not every frame.
    struct ToolNames {
        // Index 0 is the first section, for left hands, and index 1 the second, for right hands;
        // the stamps and call counts follow the same order.
        std::vector<std::string> lists[2];
        // All bits set means nothing has been read yet, so the first call for each hand fills its
        // list. Zero would not do, as it is the stamp of a missing section.
        uint64_t stamp[2] = {~0ull, ~0ull};
        int calls[2] = {0, 0};
    };
    // Shared because copying the callback copies its captures: every copy then uses one cache, and
    // the pointers it returns stay good when a copy is destroyed.
    auto names = std::make_shared<ToolNames>();
    services.toolName = [names, worldState = core.HandLater(&SessionObjects::worldState)](int slot, bool right) -> const std::string* {
        StateSync::WorldState* state = worldState;
        if (!state || slot < 0) return nullptr;
        const int section = right ? StateSync::Section::ToolNamesSecond : StateSync::Section::ToolNamesFirst;
        const int k = right ? 1 : 0;
        uint64_t begin = 0, end = 0;
        // Mixes the section's begin and end into one number that changes when either moves: begin
        // 1 and end 5 give 1000003 ^ 5 = 1000006. A missing section gives 0.
        const uint64_t stamp = state->GetSections().GetRange(section, begin, end) ? (begin * 1000003u) ^ end : 0;
        // The count rises only while the stamp is unchanged. After a read, 59 calls are served
        // from the cache and the 60th reads again. It counts calls for a hand, not frames, so
        // asking for three slots a frame means a new read every 20 frames.
        if (stamp != names->stamp[k] || ++names->calls[k] >= 60) {
            names->calls[k] = 0;
            // Emptied before reading, so no old names remain if the section has gone.
            names->lists[k].clear();
            state->GetSections().Read(section, names->lists[k]);
            names->stamp[k] = stamp;
        }
        // Points into the cache: the name is good until the next read for the same hand, so a
        // caller that keeps it longer must copy it. A slot past the end of the list gives null.
        return size_t(slot) < names->lists[k].size() ? &names->lists[k][size_t(slot)] : nullptr;
    };
    services.worldVersion = [worldState = core.HandLater(&SessionObjects::worldState)] {
        const StateSync::WorldState* state = worldState;
        return state ? state->Read<int32_t>(StateSync::Global::k_globalStateVersion) : 0;
    };
    services.clientSlots = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetClientSlots() : 0u;
    };
    services.narrationPlaying = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] {
        const NarrationPlayer* player = narrationPlayer;
        return player && player->GetState() == NarrationPlayer::Playing;
    };
    services.roomPoint = [worldTransform = core.HandLater(&SessionObjects::worldTransform)](const glm::vec3& point, bool inverse) {
        const KZ::VRWorldTransform* world = worldTransform;
        // Without a world transform points pass through unchanged in both directions, and so do
        // matrices below.
        if (!world) return point;
        return inverse ? world->InverseTransformPoint(point) : world->TransformPoint(point);
    };
    services.roomMatrix = [worldTransform = core.HandLater(&SessionObjects::worldTransform)](const glm::mat4& matrix, bool inverse) {
        const KZ::VRWorldTransform* world = worldTransform;
        if (!world) return matrix;
        return inverse ? world->InverseTransformMatrix(matrix) : world->TransformMatrix(matrix);
    };
    // Tools are hidden only while key frames are being captured and the setting is off. Without a
    // key frame manager they are drawn.
    services.drawTools = [settings = objects.settings, keyFramesObject = core.HandLater(&SessionObjects::keyFrames)] {
        const KeyFrameManager* keyFrames = keyFramesObject;
        return settings->GetBoolVariable("RenderToolsForScreenshot") || !keyFrames ||
               !const_cast<KeyFrameManager*>(keyFrames)->GetIsCapturing();
    };
    services.addLaserLine = [geometryRenderer](const glm::vec3& from, const glm::vec3& to) {
        GeometryRenderer* geometry = geometryRenderer;
        if (!geometry) return;
        const glm::vec4 accent = KZ::GUILoader::GetInstance().GetColorVariable("Accent");
        // Clamped before scaling so the result stays within 0 to 255: a component of 0.2 becomes
        // 51, and 1.3 becomes 255.
        const glm::ivec4 colour(glm::round(glm::clamp(accent, 0.0f, 1.0f) * 255.0f));
        geometry->AddVertex(from, 0.002f, colour);
        geometry->AddVertex(to, 0.002f, colour);
        // Closes the strip after its two points; otherwise the next line would be joined to this
        // one.
        geometry->EndLineStrip();
    };
}
