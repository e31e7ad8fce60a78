#include "multiplayer/multiplayerclient.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/voxels/raster.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "statesync/worldstate.h"

namespace {

// Field ids of the update records.
enum Field : int32_t {
    k_projectTransformation = 201,
    k_attachedProjectTransformation = 202,
    k_cutplanes = 203,
    k_headTransform = 204,
    k_shaderVariant = 206,
    k_attachedShaderVariant = 207,
    k_shaderRenderID = 208,
    k_attachedShaderRenderID = 209,
    k_colorMatrix = 210,
    k_attachedColorMatrix = 211,
    k_colorPalette = 212,
    k_attachedColorPalette = 213,
    k_meshTransformation = 216,
    k_attachedMeshTransformation = 217,
    k_surfaceGlobalOpacity = 221,
    k_confettiBuffer = 223,
    k_isRoomOn = 224,
    k_partyMode = 229,
    k_mvdTransformation = 237,
    k_mvdAxisIndex = 238,
    k_cutMeshes = 242,
    k_timepointID = 244,
    k_attachedTimepointID = 245,
    k_isMoviePlaying = 246,
    k_isAttachedMoviePlaying = 247,
    k_frameHz = 248,
    k_attachedFrameHz = 249,
    k_multiTrackingHash = 250,
    k_rayCasterTransform = 255,
    k_isRayCasterSaved = 256,
    k_droneCameraTransform = 257,
    k_mvdSource = 258,
    k_spinData = 263,
    k_countingPointUniqueID = 214,
    k_openedProject = 500,
    k_attachedProject = 501,
    k_shaderUniforms = 502,
    k_attachedShaderUniforms = 503,
    k_countingPoints = 506,
    k_countingPointColorMap = 507,
    k_surfaceTagOpacities = 515,
    k_transferFunctionColors = 517,
    k_transferFunctionOpacity = 518,
    k_independentMeshTransforms = 519,
    k_paletteRaster = 520,
    k_attachedPaletteRaster = 521,
    k_paletteHash = 522,
    k_attachedPaletteHash = 523,
};

KZ::FileHandle NewMemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

// The value's record bytes. Section values are encoded exactly as their section.
KZ::FileHandle Encode(const std::vector<std::pair<float, glm::vec3>>& stops) {
    KZ::FileHandle file = NewMemoryFile();
    KZ::Write(file, static_cast<int32_t>(stops.size()));
    for (const auto& [position, colour] : stops) {
        KZ::Write(file, position);
        KZ::Write(file, colour);
    }
    return file;
}
KZ::FileHandle Encode(const StateSync::CountingPointList& points) {
    KZ::FileHandle file = NewMemoryFile();
    KZ::Write(file, static_cast<int32_t>(points.size()));
    for (const StateSync::CountingPointEntry& p : points) {
        KZ::Write(file, p.position);
        KZ::Write(file, p.color);
        KZ::Write(file, p.uniqueID);
    }
    return file;
}
KZ::FileHandle Encode(const std::vector<std::pair<float, float>>& stops) {
    KZ::FileHandle file = NewMemoryFile();
    KZ::Write(file, static_cast<int32_t>(stops.size()));
    for (const auto& [position, opacity] : stops) {
        KZ::Write(file, position);
        KZ::Write(file, opacity);
    }
    return file;
}
template <typename T>
KZ::FileHandle Encode(const T& value) {
    KZ::FileHandle file = NewMemoryFile();
    if constexpr (std::is_same_v<T, bool>)
        KZ::Write(file, value);
    else if constexpr (std::is_trivially_copyable_v<T>)
        file.Write(&value, sizeof(T));
    else
        KZ::Write(file, value);
    return file;
}

}  // namespace

MultiplayerClient::MultiplayerClient(StateSync::WorldState* worldState) : m_worldState(worldState) {}

MultiplayerClient::~MultiplayerClient() = default;

void MultiplayerClient::Init() {
    if (m_state != Offline) return;
    m_state = Idle;
    m_pendingRecords.clear();
    if (m_worldState) m_worldState->Reset();
    m_userId = -1;
    m_time = 0.0;
}

void MultiplayerClient::Disconnect() {
    m_state = Offline;
    m_userId = -1;
    m_menusDirty = {true, true};
    m_muted = false;
    m_pendingRecords.clear();
}

void MultiplayerClient::Record(const KZ::FileHandle& file) {
    m_state = Recording;
    m_recordFile = file;
    m_userId = 0;
    m_recordedProjects.clear();
}

void MultiplayerClient::Update(float dt) {
    m_time += dt;
    if (m_state == Offline) return;
    if (m_state == Recording) FlushRecords();
    // No transport: what idle and paused clients would send is dropped.
    m_pendingRecords.clear();
}

void MultiplayerClient::FlushRecords() {
    if (m_pendingRecords.empty() || !m_recordFile.Valid()) return;
    KZ::Write(m_recordFile, m_time);
    KZ::Write(m_recordFile, static_cast<int32_t>(m_pendingRecords.size()));
    m_recordFile.Write(m_pendingRecords.data(), m_pendingRecords.size());
    m_pendingRecords.clear();
}

bool MultiplayerClient::Passes(Gate gate) const {
    switch (gate) {
    case Gate::N: return !m_narrationPlaying;
    case Gate::C: return !m_narrationPlaying || m_state == Connected || m_state == Paused;
    case Gate::None: return true;
    }
    return true;
}

bool MultiplayerClient::WritesLocally() const {
    return m_state == Offline || m_state == Paused || m_state == Recording;
}

void MultiplayerClient::AppendRecord(int32_t fieldId, bool perUser, const KZ::FileHandle& value) {
    if (m_state == Offline || m_state == Paused) return;
    auto append = [this](const void* bytes, size_t size) {
        const auto* begin = static_cast<const uint8_t*>(bytes);
        m_pendingRecords.insert(m_pendingRecords.end(), begin, begin + size);
    };
    const uint8_t id[4] = {uint8_t(fieldId), uint8_t(fieldId >> 8), uint8_t(fieldId >> 16), uint8_t(fieldId >> 24)};
    append(id, 4);
    if (perUser) {
        const uint32_t slot = static_cast<uint32_t>(m_userId);
        const uint8_t bytes[4] = {uint8_t(slot), uint8_t(slot >> 8), uint8_t(slot >> 16), uint8_t(slot >> 24)};
        append(bytes, 4);
    }
    if (value.GetSize()) append(value.GetPointerConst(), value.GetSize());
}

template <typename T>
void MultiplayerClient::SetGlobal(Gate gate, int32_t fieldId, uint32_t offset, const T& value, bool perUser) {
    if (!Passes(gate)) return;
    if (WritesLocally() && m_worldState) m_worldState->Write(offset, value);
    AppendRecord(fieldId, perUser, Encode(value));
}

template <typename T>
void MultiplayerClient::SetSection(Gate gate, int32_t fieldId, int section, const T& value) {
    if (!Passes(gate)) return;
    if (WritesLocally() && m_worldState) m_worldState->GetSections().Write(section, value);
    AppendRecord(fieldId, false, Encode(value));
}

namespace G = StateSync::Global;

void MultiplayerClient::UpdateProjectTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_projectTransformation, G::k_projectTransformation, m);
}
void MultiplayerClient::UpdateAttachedProjectTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_attachedProjectTransformation, G::k_attachedProjectTransformation, m);
}

void MultiplayerClient::UpdateCutplanes(std::vector<glm::vec4>& planes) {
    if (!Passes(Gate::N)) return;
    if (WritesLocally() && m_worldState)
        for (size_t i = 0; i < planes.size() && i < G::k_cutplaneCount; ++i)
            m_worldState->Write(G::k_cutplanes + 16 * static_cast<uint32_t>(i), planes[i]);
    if (m_state == Offline || m_state == Paused) return;
    // Peers always receive all ten planes.
    planes.resize(G::k_cutplaneCount, glm::vec4(0.0f));
    KZ::FileHandle value = NewMemoryFile();
    KZ::Write(value, static_cast<int32_t>(planes.size()));
    for (const glm::vec4& plane : planes) KZ::Write(value, plane);
    AppendRecord(k_cutplanes, false, value);
}

void MultiplayerClient::UpdateHeadTransform(const glm::mat4& m) {
    // Locally the slot 0 entry, whatever the user's slot.
    SetGlobal(Gate::C, k_headTransform, G::k_headTransform, m, true);
}
void MultiplayerClient::UpdateShaderVariant(int v) { SetGlobal(Gate::N, k_shaderVariant, G::k_shaderVariant, int32_t(v)); }
void MultiplayerClient::UpdateAttachedShaderVariant(int v) {
    SetGlobal(Gate::N, k_attachedShaderVariant, G::k_attachedShaderVariant, int32_t(v));
}
void MultiplayerClient::UpdateShaderRenderID(int id) { SetGlobal(Gate::N, k_shaderRenderID, G::k_shaderRenderID, int32_t(id)); }
void MultiplayerClient::UpdateAttachedShaderRenderID(int id) {
    SetGlobal(Gate::N, k_attachedShaderRenderID, G::k_attachedShaderRenderID, int32_t(id));
}
void MultiplayerClient::UpdateColorMatrix(const glm::ivec4& ids) { SetGlobal(Gate::N, k_colorMatrix, G::k_colorMatrix, ids); }
void MultiplayerClient::UpdateAttachedColorMatrix(const glm::ivec4& ids) {
    SetGlobal(Gate::N, k_attachedColorMatrix, G::k_attachedColorMatrix, ids);
}
void MultiplayerClient::UpdateColorPalette(int p) { SetGlobal(Gate::N, k_colorPalette, G::k_colorPalette, int32_t(p)); }
void MultiplayerClient::UpdateAttachedColorPalette(int p) {
    SetGlobal(Gate::N, k_attachedColorPalette, G::k_attachedColorPalette, int32_t(p));
}
void MultiplayerClient::UpdateMeshTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_meshTransformation, G::k_meshTransformation, m);
}
void MultiplayerClient::UpdateAttachedMeshTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_attachedMeshTransformation, G::k_attachedMeshTransformation, m);
}
void MultiplayerClient::UpdateSurfaceGlobalOpacity(float o) {
    SetGlobal(Gate::N, k_surfaceGlobalOpacity, G::k_surfaceGlobalOpacity, o);
}

void MultiplayerClient::UpdateConfetti(const std::pair<double, bool>& confetti) {
    if (!Passes(Gate::C)) return;
    if (WritesLocally() && m_worldState) {
        m_worldState->Write(G::k_confettiBuffer, confetti.first);
        m_worldState->Write(G::k_confettiBuffer + 8, confetti.second);
    }
    KZ::FileHandle value = NewMemoryFile();
    KZ::Write(value, confetti.first);
    KZ::Write(value, confetti.second);
    AppendRecord(k_confettiBuffer, true, value);
}

void MultiplayerClient::UpdateIsRoomOn(bool on) {
    // Room visibility is not kept locally.
    if (!Passes(Gate::N)) return;
    AppendRecord(k_isRoomOn, false, Encode(on));
}

void MultiplayerClient::UpdatePartyMode(double t) { SetGlobal(Gate::C, k_partyMode, G::k_partyMode, t); }
void MultiplayerClient::UpdateMVDTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_mvdTransformation, G::k_mvdTransformation, m);
}
void MultiplayerClient::UpdateMVDAxisIndex(const glm::ivec4& a) { SetGlobal(Gate::N, k_mvdAxisIndex, G::k_mvdAxisIndex, a); }
void MultiplayerClient::UpdateCutMeshes(bool cut) { SetGlobal(Gate::N, k_cutMeshes, G::k_cutMeshes, cut); }
void MultiplayerClient::UpdateTimepointID(unsigned int t) { SetGlobal(Gate::N, k_timepointID, G::k_timepointID, uint32_t(t)); }
void MultiplayerClient::UpdateAttachedTimepointID(unsigned int t) {
    SetGlobal(Gate::N, k_attachedTimepointID, G::k_attachedTimepointID, uint32_t(t));
}
void MultiplayerClient::UpdateIsMoviePlaying(bool p) { SetGlobal(Gate::N, k_isMoviePlaying, G::k_isMoviePlaying, p); }
void MultiplayerClient::UpdateIsAttachedMoviePlaying(bool p) {
    SetGlobal(Gate::N, k_isAttachedMoviePlaying, G::k_isAttachedMoviePlaying, p);
}
void MultiplayerClient::UpdateFrameHz(unsigned char r) { SetGlobal(Gate::N, k_frameHz, G::k_frameHz, uint8_t(r)); }
void MultiplayerClient::UpdateAttachedFrameHz(unsigned char r) {
    SetGlobal(Gate::N, k_attachedFrameHz, G::k_attachedFrameHz, uint8_t(r));
}

void MultiplayerClient::UpdateMultiTrackingHash(const std::string& hash) {
    // A 64-character digest and zero bytes up to 65.
    char field[G::k_multiTrackingHashSize] = {};
    std::memcpy(field, hash.data(), std::min<size_t>(hash.size(), G::k_multiTrackingHashSize - 1));
    if (!Passes(Gate::N)) return;
    if (WritesLocally() && m_worldState) m_worldState->WriteBytes(G::k_multiTrackingHash, field, sizeof(field));
    KZ::FileHandle value = NewMemoryFile();
    value.Write(field, sizeof(field));
    AppendRecord(k_multiTrackingHash, false, value);
}

void MultiplayerClient::UpdateRayCasterTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_rayCasterTransform, G::k_rayCasterTransform, m);
}
void MultiplayerClient::UpdateIsRayCasterSaved(bool s) { SetGlobal(Gate::N, k_isRayCasterSaved, G::k_isRayCasterSaved, s); }
void MultiplayerClient::UpdateDroneCameraTransform(const glm::mat4& m) {
    SetGlobal(Gate::N, k_droneCameraTransform, G::k_droneCameraTransform, m);
}
void MultiplayerClient::UpdateMVDSource(unsigned char s) { SetGlobal(Gate::N, k_mvdSource, G::k_mvdSource, uint8_t(s)); }
void MultiplayerClient::UpdateSpinData(bool s) { SetGlobal(Gate::N, k_spinData, G::k_spinData, s); }

void MultiplayerClient::UpdateOpenedProject(const std::string& name) {
    // A line feed alone stands for "no project" and is not a project name.
    if (Passes(Gate::N) && m_state == Recording && name != "\n") m_recordedProjects.insert(name);
    SetSection(Gate::N, k_openedProject, StateSync::OpenedProject, name);
}
void MultiplayerClient::UpdateAttachedProject(const std::string& name) {
    if (Passes(Gate::N) && m_state == Recording && name != "\n") m_recordedProjects.insert(name);
    SetSection(Gate::N, k_attachedProject, StateSync::AttachedProject, name);
}
void MultiplayerClient::UpdateShaderUniforms(const std::string& json) {
    SetSection(Gate::N, k_shaderUniforms, StateSync::ShaderUniforms, json);
}
void MultiplayerClient::UpdateAttachedShaderUniforms(const std::string& json) {
    SetSection(Gate::N, k_attachedShaderUniforms, StateSync::AttachedShaderUniforms, json);
}
void MultiplayerClient::UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) {
    SetSection(Gate::N, k_surfaceTagOpacities, StateSync::SurfaceTagOpacities, opacities);
}
void MultiplayerClient::UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& stops) {
    SetSection(Gate::N, k_transferFunctionColors, StateSync::TransferFunctionColors, stops);
}
void MultiplayerClient::UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& stops) {
    SetSection(Gate::N, k_transferFunctionOpacity, StateSync::TransferFunctionOpacity, stops);
}

void MultiplayerClient::UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform) {
    if (!Passes(Gate::C)) return;
    if (WritesLocally() && m_worldState) {
        StateSync::SectionTable& sections = m_worldState->GetSections();
        std::map<std::string, glm::mat4> transforms;
        sections.Read(StateSync::IndependentMeshTransforms, transforms);
        if (transform == glm::mat4(1.0f))
            transforms.erase(mesh);
        else
            transforms[mesh] = transform;
        sections.Write(StateSync::IndependentMeshTransforms, transforms);
    }
    KZ::FileHandle value = NewMemoryFile();
    KZ::Write(value, mesh);
    KZ::Write(value, transform);
    AppendRecord(k_independentMeshTransforms, false, value);
}

void MultiplayerClient::UpdateRasterPalette(Raster palette) {
    SetSection(Gate::N, k_paletteRaster, StateSync::PaletteRaster, palette);
}
void MultiplayerClient::UpdateAttachedRasterPalette(Raster palette) {
    SetSection(Gate::N, k_attachedPaletteRaster, StateSync::AttachedPaletteRaster, palette);
}
void MultiplayerClient::UpdateNewColorPalette(const std::string& name) {
    SetSection(Gate::N, k_paletteHash, StateSync::PaletteHash, name);
}
void MultiplayerClient::UpdateNewAttachedColorPalette(const std::string& name) {
    SetSection(Gate::N, k_attachedPaletteHash, StateSync::AttachedPaletteHash, name);
}
void MultiplayerClient::UpdateCountingPoints(const StateSync::CountingPointList& points) {
    SetSection(Gate::N, k_countingPoints, StateSync::CountingPoints, points);
}
void MultiplayerClient::UpdateCountingPointColorMap(const std::map<int32_t, int32_t>& colorMap) {
    SetSection(Gate::N, k_countingPointColorMap, StateSync::CountingPointColorMap, colorMap);
}
void MultiplayerClient::UpdateCountingPointUniqueID(int id) {
    SetGlobal(Gate::N, k_countingPointUniqueID, G::k_countingPointUniqueID, int32_t(id));
}
