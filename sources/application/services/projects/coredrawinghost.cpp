/*
 * Answers the drawing manager's questions from the multiplayer client, the narration player, the
 * shared world state and the open projects. Nodes leave through ToShared and other users' nodes
 * come back through FromShared, while a whole saved set is read from the world state's drawing
 * section. When an object is absent, calls return a neutral value or do nothing.
 */
#include "application/services/projects/coredrawinghost.h"

#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

namespace {

// The field names differ between the two structs: the normal travels as `brush`, the size as
// `width` and the stroke id as `stroke`. FromShared is the exact inverse, so a field added here
// must be added there too, or it is lost on the way to other users.
StateSync::DrawingNode ToShared(const DrawingNode& node) {
    StateSync::DrawingNode shared;
    shared.position = node.position;
    shared.brush[0] = node.normal.x;
    shared.brush[1] = node.normal.y;
    shared.brush[2] = node.normal.z;
    shared.color = node.color;
    shared.width = node.size;
    shared.stroke = node.strokeId;
    shared.kind = node.kind;
    shared.brushType = node.brushType;
    return shared;
}

DrawingNode FromShared(const StateSync::DrawingNode& shared) {
    DrawingNode node;
    node.position = shared.position;
    node.normal = glm::vec3(shared.brush[0], shared.brush[1], shared.brush[2]);
    node.color = shared.color;
    node.size = shared.width;
    node.strokeId = shared.stroke;
    node.kind = shared.kind;
    node.brushType = shared.brushType;
    return node;
}

}  // namespace

CoreDrawingHost::CoreDrawingHost(Core& core)
    : m_client(core.Objects().multiplayerClient),
      m_narration(core.Objects().narrationPlayer),
      m_world(core.Objects().worldState),
      m_projects(core.Live().projects) {}

int CoreDrawingHost::GetMultiplayerState() {
    const MultiplayerClient* client = m_client;
    return client ? client->GetState() : 0;
}

// Without a client the id is -1 rather than the 0 that the state and slot queries give, so it
// cannot be taken for a user numbered 0.
int CoreDrawingHost::GetUserId() {
    const MultiplayerClient* client = m_client;
    return client ? client->GetUserId() : -1;
}

uint32_t CoreDrawingHost::GetClientSlots() {
    const MultiplayerClient* client = m_client;
    return client ? client->GetClientSlots() : 0;
}

void CoreDrawingHost::SendDrawingNode(const DrawingNode& node) {
    if (MultiplayerClient* client = m_client) client->UpdateDrawingPoints(ToShared(node));
}

int CoreDrawingHost::GetNarrationPlayerState() {
    const NarrationPlayer* player = m_narration;
    return player ? int(player->GetState()) : 0;
}

// The section's own bytes only: a count that claims more nodes than the section holds fails
// instead of reading into the sections behind it.
bool CoreDrawingHost::ReadSharedNodes(std::vector<DrawingNode>& nodes) {
    const StateSync::WorldState* world = m_world;
    if (!world) return false;
    const StateSync::SectionTable& sections = world->GetSections();
    uint64_t begin = 0, end = 0;
    if (!sections.GetRange(StateSync::DrawingPoints, begin, end) || begin == end) return false;
    const auto* bytes = static_cast<const uint8_t*>(sections.GetFile().GetPointerConst());
    if (!bytes) return false;
    // The view covers just this section and starts at its first node: with begin 4096 and end 4608
    // the reader sees 512 bytes from offset 0. It must not be used beyond this call, because it
    // points into the world state's own memory.
    KZ::FileHandle view(std::make_shared<KZ::MemoryFileNoCopy>(bytes + begin, end - begin), "");
    return ReadDrawingNodes(view, nodes);
}

void CoreDrawingHost::ReadEarlierNodes(std::vector<std::pair<int, DrawingNode>>& nodes) {
    // Cleared before the client check, so that without a client the caller gets an empty list and
    // not the nodes of an earlier call.
    nodes.clear();
    const MultiplayerClient* client = m_client;
    if (!client) return;
    for (const auto& [slot, node] : client->GetUnreadDrawingNodes()) nodes.emplace_back(int(slot), FromShared(node));
}

bool CoreDrawingHost::GetProjectPlacement(glm::mat4& model, float& scale) {
    const VoxelProject* project = m_projects->GetCurrentProject();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    // The outputs are written only past this point; on false the caller's matrix and scale keep
    // their old values.
    if (!transformation) return false;
    model = transformation->GetModelMatrix();
    scale = transformation->GetScale();
    return true;
}
