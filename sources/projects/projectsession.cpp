/*
 * Sends a project's view values to the multiplayer client and reads the shared ones back from the
 * world state. Each publishing method fetches the client anew through the virtual getter and
 * returns quietly when there is none, so a derived session gets this behaviour by answering
 * GetMultiplayerClient and GetWorldState. Where a value exists per project, the attached flag
 * chooses between two separate client calls; on the way back the same flag selects the values
 * inside ReadRole. The readers test for a world state before they write to the caller's struct.
 */
#include "projects/projectsession.h"

#include <algorithm>

#include "voxels/raster.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/recordcodec.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

// The instance is a function-local static, built on the first call and kept until the program
// ends, so callers may hold the reference but must not delete it.
ProjectSession& ProjectSession::Empty() {
    // Holds no state: every project may share it.
    static EmptyProjectSession s_empty;
    return s_empty;
}

void ProjectSession::PublishIsMoviePlaying(bool attached, bool playing) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateIsAttachedMoviePlaying(playing);
    else
        client->UpdateIsMoviePlaying(playing);
}

void ProjectSession::PublishTimepoint(bool attached, int frame) {
    MultiplayerClient* client = GetMultiplayerClient();
    // A negative frame has to stop here because the casts below would wrap it: -1 would go out as
    // 4294967295. Frame 0 is valid and is sent.
    if (!client || frame < 0) return;
    if (attached)
        client->UpdateAttachedTimepointID(unsigned(frame));
    else
        client->UpdateTimepointID(unsigned(frame));
}

void ProjectSession::PublishFrameHz(bool attached, int index) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateAttachedFrameHz(static_cast<unsigned char>(index));
    else
        client->UpdateFrameHz(static_cast<unsigned char>(index));
}

void ProjectSession::PublishShaderRenderId(bool attached, int id) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateAttachedShaderRenderID(id);
    else
        client->UpdateShaderRenderID(id);
}

void ProjectSession::PublishShaderVariant(bool attached, int variant) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateAttachedShaderVariant(variant);
    else
        client->UpdateShaderVariant(variant);
}

void ProjectSession::PublishShaderUniforms(bool attached, const std::string& json) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateAttachedShaderUniforms(json);
    else
        client->UpdateShaderUniforms(json);
}

void ProjectSession::PublishColorIds(bool attached, const std::array<int, 4>& ids) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    // The order of the ids is kept as x, y, z, w; ReadRole unpacks them in that same order, so ids
    // 3, 1, -1, -1 keep their channel positions on both sides.
    const glm::ivec4 value(ids[0], ids[1], ids[2], ids[3]);
    if (attached)
        client->UpdateAttachedColorMatrix(value);
    else
        client->UpdateColorMatrix(value);
}

void ProjectSession::PublishPaletteName(bool attached, const std::string& name) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateNewAttachedColorPalette(name);
    else
        client->UpdateNewColorPalette(name);
}

void ProjectSession::PublishPaletteRaster(const Raster& raster) {
    if (MultiplayerClient* client = GetMultiplayerClient()) client->UpdateRasterPalette(raster);
}

void ProjectSession::PublishCutPlanes(const std::vector<glm::vec4>& planes) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    // The client pads or cuts the list it is given to the ten shared planes.
    std::vector<glm::vec4> copy = planes;
    // The client gets the copy because it may change the length of its argument; a caller that
    // passes three planes still has three afterwards.
    client->UpdateCutplanes(copy);
}

// Colours and opacity go out as two updates, colours first. Both lists are sent on every call,
// even when only one of them has changed.
void ProjectSession::PublishTransferFunction(const std::vector<std::pair<float, glm::vec3>>& colors,
                                             const std::vector<std::pair<float, float>>& opacity) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    client->UpdateTransferFunctionColors(colors);
    client->UpdateTransferFunctionOpacity(opacity);
}

void ProjectSession::PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities) {
    if (MultiplayerClient* client = GetMultiplayerClient()) client->UpdateSurfaceTagOpacities(opacities);
}

// Replaces three lists with one call each, under a single client check. Empty lists are passed on
// too, so a caller that has just removed its last point must still call this for the removal to be
// sent.
void ProjectSession::PublishAnnotations(const std::vector<ProjectIO::ColorPointRecord>& points,
                                        const std::vector<ProjectIO::AngleRecord>& angles,
                                        const std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    client->UpdateCountingPoints(points);
    client->UpdateAngleMeasurements(angles);
    client->UpdateLengthMeasurements(lengths);
}

void ProjectSession::PublishSurfaceGlobalOpacity(float opacity) {
    if (MultiplayerClient* client = GetMultiplayerClient()) client->UpdateSurfaceGlobalOpacity(opacity);
}

void ProjectSession::PublishMeshTransform(bool attached, const glm::mat4& transform) {
    MultiplayerClient* client = GetMultiplayerClient();
    if (!client) return;
    if (attached)
        client->UpdateAttachedMeshTransform(transform);
    else
        client->UpdateMeshTransform(transform);
}

void ProjectSession::PublishMeshTransforms(const std::string& mesh, const glm::mat4& transform) {
    if (MultiplayerClient* client = GetMultiplayerClient()) client->UpdateMeshTransforms(mesh, transform);
}

// Fills the struct from two places: the maps come from the section table, the two floats from the
// world state's globals. The early return comes before the first assignment, so a failed call
// leaves the caller's earlier values as they were.
bool ProjectSession::ReadSharedMeshValues(SharedMeshValues& values) {
    const StateSync::WorldState* state = GetWorldState();
    if (!state) return false;
    values.shared = state->GetChanged();
    const StateSync::SectionTable& sections = state->GetSections();
    // Both maps are emptied before their sections are read, so a reused struct cannot carry over
    // tags or meshes from an earlier call, whether or not the section yields anything.
    values.tagOpacities.clear();
    sections.Read(StateSync::SurfaceTagOpacities, values.tagOpacities);
    values.meshTransforms.clear();
    sections.Read(StateSync::IndependentMeshTransforms, values.meshTransforms);
    values.globalOpacity = state->Read<float>(StateSync::Global::k_surfaceGlobalOpacity);
    values.cutDistance = state->Read<float>(StateSync::Global::k_meshCutDistance);
    return true;
}

bool ProjectSession::IsSharedSettingsPending() {
    const StateSync::WorldState* state = GetWorldState();
    // The null test must stay on the left: without a world state the expression ends there and the
    // answer is false.
    return state && state->IsSharedSettingsPending();
}

int ProjectSession::GetMultiplayerState() {
    const MultiplayerClient* client = GetMultiplayerClient();
    // Having no client gives 0, the same answer as being offline, so callers need no separate case
    // for it.
    return client ? client->GetState() : 0;
}

namespace {

// The stored bytes of a section, unparsed: the project checks a palette raster's size before
// it is decoded.
std::string SectionBytes(const StateSync::WorldState& state, int section) {
    uint64_t begin = 0, end = 0;
    const StateSync::SectionTable& sections = state.GetSections();
    // An unknown range and an empty or reversed one all give an empty string. Past this line begin
    // is less than end, which the length of the copy relies on.
    if (!sections.GetRange(section, begin, end) || end <= begin) return {};
    const KZ::FileHandle& file = sections.GetFile();
    const char* bytes = static_cast<const char*>(file.GetPointerConst());
    // Checking end alone is enough to keep the copy inside the file, since begin is already known
    // to be smaller. With begin 100 and end 164, a file of 164 bytes passes and yields 64 bytes;
    // one of 163 bytes yields nothing.
    if (!bytes || end > file.GetSize()) return {};
    return std::string(bytes + begin, bytes + end);
}

// Collects one project's shared values into plain copies, so the result stays usable after the
// world state changes. Apart from the time point, which is capped, the values are passed on
// without range checks.
SharedProjectRole ReadRole(const StateSync::WorldState& state, bool attached) {
    SharedProjectRole role;
    role.renderId = state.GetShaderRenderID(attached);
    role.variant = state.GetShaderVariant(attached);
    role.uniforms = state.GetShaderUniforms(attached);
    const glm::ivec4 ids = state.GetColorMatrix(attached);
    role.colorIds = {ids.x, ids.y, ids.z, ids.w};
    role.paletteIndex = state.GetColorPalette(attached);
    role.paletteName = state.GetPaletteName(attached);
    role.paletteRaster = SectionBytes(state, attached ? StateSync::AttachedPaletteRaster : StateSync::PaletteRaster);
    role.isMoviePlaying = state.GetIsMoviePlaying(attached);
    role.frameHzIndex = state.GetFrameHz(attached);
    // The stored id is unsigned and the field is an int, so it is capped at the largest int before
    // the cast: 12 stays 12, while 0xffffffff becomes 2147483647 instead of a negative frame.
    role.timepointId = int(std::min<uint32_t>(state.GetTimepointID(attached), 0x7fffffffu));
    return role;
}

}  // namespace

bool ProjectSession::ReadSharedProjectValues(SharedProjectValues& values) {
    const StateSync::WorldState* state = GetWorldState();
    if (!state) return false;
    values.main = ReadRole(*state, false);
    values.attached = ReadRole(*state, true);
    // The ten reads match the fixed size of the cutPlanes array; the two have to change together.
    for (int i = 0; i < 10; ++i) values.cutPlanes[size_t(i)] = state->GetCutplane(i);
    values.transferFunctionColors = state->GetTransferFunctionColors();
    values.transferFunctionOpacity = state->GetTransferFunctionOpacity();
    return true;
}
