// What the frame keeps in step with the other users of a session: the projects they open,
// the moves of the projects and their meshes, and the labels above their heads. Everything
// read from the world state is outside input and is checked by SharedView first.
#include <chrono>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "meshes/meshset/meshset.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "kzframework/kzvrworldtransform.h"
#include "roommanager/roommanager.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "application/frame/sharedview.h"
#include "statesync/worldstate.h"

namespace {

constexpr int k_userSlots = 32;

// One project's move out, or the shared one in: a local change wins over a received one,
// and a replayed state (key frames) wins over both.
void ExchangeTransform(BaseProject& project, MultiplayerClient& client, const StateSync::WorldState& state,
                       bool received) {
    const bool attached = project.GetIsAttached();
    const bool replay = state.GetTransformReplay();
    received = received || replay;
    ITransformation* transformation = project.GetTransformation();
    if (transformation) {
        if (replay) project.SetIsTransformationDirty(false);
        if (project.GetIsTransformationDirty()) {
            if (attached)
                client.UpdateAttachedProjectTransform(transformation->GetLocalTransform());
            else
                client.UpdateProjectTransform(transformation->GetLocalTransform());
            project.SetIsTransformationDirty(false);
        } else if (received) {
            const glm::mat4 shared = state.GetProjectTransform(attached);
            if (SharedView::IsUsableTransform(shared)) transformation->SetTransform(shared);
        }
    }
    VoxelProject* voxels = BaseProject::ToVoxelProject(&project);
    const std::shared_ptr<MeshSet> meshes = voxels ? voxels->GetMeshSetPtr() : nullptr;
    if (!meshes) return;
    if (replay) meshes->SetTransformDirty(false);
    if (meshes->IsTransformDirty()) {
        if (attached)
            client.UpdateAttachedMeshTransform(meshes->GetTransform());
        else
            client.UpdateMeshTransform(meshes->GetTransform());
        meshes->SetTransformDirty(false);
    } else if (received) {
        const glm::mat4 shared = state.GetMeshTransform(attached);
        if (SharedView::IsUsableTransform(shared)) {
            meshes->SetTransform(shared);
            // Taken from the others: not this user's move to send back.
            meshes->SetTransformDirty(false);
        }
    }
}

}  // namespace

void qvApplication::ExchangeTransforms(bool received) {
    MultiplayerClient* client = m_objects.multiplayerClient;
    const StateSync::WorldState* state = m_objects.worldState;
    if (!client || !state) return;
    if (BaseProject* project = m_core->GetProject()) ExchangeTransform(*project, *client, *state, received);
    if (VoxelProject* attached = m_core->GetAttachedProject()) ExchangeTransform(*attached, *client, *state, received);
}

std::string qvApplication::SessionName(const BaseProject* project, bool attached) const {
    const OpenedName& opened = m_openedNames[attached ? 1 : 0];
    if (project && opened.project == project) return opened.name;
    return project->GetProjectName();
}

void qvApplication::FollowSharedProjects() {
    const StateSync::WorldState* state = m_objects.worldState;
    if (!state) return;
    SharedView::ProjectFollowInput in;
    in.sharedMain = state->GetProjectName(false);
    in.sharedAttached = state->GetProjectName(true);
    if (!m_publishedNames.empty()) {
        const bool echoed = in.sharedMain + '\n' + in.sharedAttached == m_publishedNames;
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()).count();
        // The names leave with the datagrams of the frame after they were set, which may come
        // long after a slow opening: the wait starts with the first state received then.
        if (m_publishedAtNs == 0) m_publishedAtNs = now;
        if (!echoed && now - m_publishedAtNs < std::chrono::nanoseconds(std::chrono::seconds(5)).count()) return;
        m_publishedNames.clear();
    }
    VolumeLibrary* library = m_objects.volumeLibrary;
    // A presentation names its projects with their hashes: here they may be in the library
    // under other names.
    const PresentationManager* presentations = m_objects.presentations;
    if (presentations && presentations->GetState() == PresentationManager::Playing && library) {
        const std::string main = in.sharedMain, attached = in.sharedAttached;
        for (const PresentationFile::NarrationProject& shown : presentations->GetCurrentProjects()) {
            if (!VolumeLibrary::IsDistinctHash(shown.hash) || (shown.name != main && shown.name != attached)) continue;
            const std::string local = library->GetProjectByHash(shown.hash).name;
            if (local.empty()) continue;
            if (shown.name == main) in.sharedMain = local;
            if (shown.name == attached) in.sharedAttached = local;
        }
    }
    const NarrationPlayer* narration = m_objects.narrationPlayer;
    in.narrationPlaying = narration && narration->GetState() == NarrationPlayer::Playing;
    BaseProject* project = m_core->GetProject();
    VoxelProject* attached = m_core->GetAttachedProject();
    in.hasOpenProject = project != nullptr;
    in.openName = project ? SessionName(project, false) : std::string();
    in.hasAttachedProject = attached != nullptr;
    in.attachedName = attached ? SessionName(attached, true) : std::string();
    in.libraryPath = [library](const std::string& name) {
        return library ? library->GetEntry(name).path : std::string();
    };
    in.placeholderMain = KZ::FileSystem::GetAbsolutePath("empty.qvg", KZ::Location::ProgramData).string();
    in.placeholderAttached = KZ::FileSystem::GetAbsolutePath("empty2.qvg", KZ::Location::ProgramData).string();
    const SharedView::ProjectFollow follow = SharedView::DecideProjectFollow(in);
    // A card's restore is opening the session's projects already.
    if (const CardManager* cards = m_objects.cards; cards && cards->HasPendingRestore()) return;
    // A project that did not open is not tried again every frame a state arrives (a replay
    // hands one on each frame); a change of the shared names tries again.
    const std::string wanted = follow.mainPath + '\n' + follow.attachedPath;
    if (follow.action == SharedView::ProjectFollow::Open && wanted == m_failedFollow) return;
    m_failedFollow.clear();
    if (follow.action == SharedView::ProjectFollow::Nothing) return;
    // The shared view goes on either way; a failed close is in the log.
    (void)CloseOpenedProject();
    if (follow.action == SharedView::ProjectFollow::Open &&
        !OpenProjectByPath(follow.mainPath, follow.attachedPath, follow.placeholders)) {
        m_failedFollow = wanted;
        Print(LogWarning, "The shared or replayed project could not be opened here (%s)", follow.mainPath.c_str());
    }
}

void qvApplication::LabelOtherUsers() {
    MultiplayerClient* client = m_objects.multiplayerClient;
    const StateSync::WorldState* state = m_objects.worldState;
    GeometryRenderer* geometry = m_objects.geometryRenderer;
    LabelTextureFactory* labels = m_objects.labelTextures;
    const KZ::VRWorldTransform* world = m_objects.worldTransform;
    if (!client || !state) return;
    const int self = client->GetUserId();
    const uint32_t slots = client->GetClientSlots();
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    const int32_t font = text.GetFontIndex("Large");
    for (int i = 0; i < k_userSlots; ++i) {
        if (i == self || (slots & (1u << i)) == 0 || !geometry || !labels || !world) continue;
        glm::mat4 head = state->GetHeadTransform(i);
        if (!SharedView::IsUsableTransform(head)) continue;
        // In mirror mode everyone is labelled, at the seat the round gives them.
        const bool mirror = state->GetIsMirrorModeEnabled();
        if (!mirror && glm::length(glm::vec3(head[3]) - world->GetTransformedCenter()) < 0.5f) continue;
        if (mirror) GetSeatTransform(head, i, self, m_objects.room);
        const glm::vec3 position(head[3]);
        const std::string label = SharedView::UserLabelText(state->GetUserName(i), state->GetUserAffiliation(i));
        const std::array<int32_t, 2> measured = text.MeasureText(label, {255, 255, 255, 255}, font);
        const glm::ivec2 extent(measured[0] + 25, measured[1] + 25);
        geometry->AddVertex(position + glm::vec3(0.1f, 0.0f, -0.3f), 0.00065f, glm::ivec4(0, 0, 0, 255));
        geometry->SetBillboardTexture(labels->GetLabelTexture(label, glm::vec4(221.0f, 221.0f, 221.0f, 255.0f),
                                                              glm::vec4(0.005f, 0.005f, 0.005f, 1.0f), font, extent, true),
                                      extent, extent / 2);
        geometry->EndBillboards();
    }
    for (int j = 0; j < k_userSlots; ++j) {
        if ((slots & (1u << j)) == 0) continue;
        const bool local = j == self;
        const int32_t colour = local ? ConfigManager::GetIntVariable("avatarColorARGB") : state->GetUserColor(j);
        const std::string name = local ? ConfigManager::GetStringVariable("avatarName") : state->GetUserName(j);
        PushRoomText(SharedView::UserRoomLine(colour, name).c_str());
    }
}

void qvApplication::PushServerStatus(const MultiplayerServer& server) {
    // Names come from the network: shown as text, never as markup.
    PushRoomText(("<b>Running server: " + SharedView::EscapeMarkup(server.GetServerName()) + "</b>").c_str());
    PushRoomText("Users:");
    for (const MultiplayerServer::ClientInfo& client : server.GetClientInfo()) {
        const uint32_t ip = static_cast<uint32_t>(client.ip);
        char address[64];
        std::snprintf(address, sizeof(address), "%u.%u.%u.%u:%d \t loss: %d%% \t ", ip >> 24, (ip >> 16) & 0xFFu,
                      (ip >> 8) & 0xFFu, ip & 0xFFu, int(client.port), int(client.loss));
        PushRoomText((address + SharedView::EscapeMarkup(client.name)).c_str());
    }
}

void qvApplication::PublishProjectNames(const std::string& main, const std::string& attached) {
    MultiplayerClient* client = m_objects.multiplayerClient;
    if (!client) return;
    client->UpdateOpenedProject(main);
    client->UpdateAttachedProject(attached);
    m_publishedNames = main + '\n' + attached;
    m_publishedAtNs = 0;
}
