/*
 * Turns changes to the shared state into typed update records and decides where they go. A setter
 * first passes a gate that depends on narration playback, then writes to the local world state if
 * the client is offline, paused or recording, and then queues the values if Sends() allows it.
 * Many setters are a single call to Set. Those that write by offset, replace whole lists, change
 * their input or use TCP directly spell out the steps themselves. Local records share one reusable
 * buffer guarded by m_localRecordInUse, while each sent record gets its own.
 */
#include "multiplayer/multiplayerclient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "kzframework/kzscramble.h"
#include "network/tcppacketmanager.h"
#include "statesync/updaterecords.h"
#include "statesync/worldstate.h"
#include "kzframework/kzkeys.h"

// The update setters: one value each, into the local state, the frame's datagrams or the
// record file as the client's state and the narration flag decide.

namespace {

using Types = StateSync::IStateProcessor::Types;
constexpr uint32_t k_samplesPerBlock = 1354;
// Two bytes per 16-bit sample, so 2 * 1354 = 2708 bytes. UpdateAudioBuffer accepts exactly this
// length, which is also what makes k_samplesPerBlock the right divisor for its mean.
constexpr size_t k_blockBytes = 2 * k_samplesPerBlock;
// TCP messages are cut into chunks of at most this many bytes.
constexpr size_t k_tcpChunk = 32768;

// Each call allocates a separate memory file, so a record built while another is still being read
// or queued cannot overwrite it.
KZ::FileHandle NewRecordFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

}  // namespace

// Decides whether a setter may act at all; a refused call neither writes locally nor sends.
// Example: with narration playing and the client recording, N and C both refuse and only None
// passes.
bool MultiplayerClient::Passes(Gate gate) const {
    switch (gate) {
    case Gate::N: return !m_narrationPlaying;
    // During playback this gate stays open for a connected or paused client, so per-user values
    // such as head and hand poses continue while those behind gate N are held back.
    case Gate::C: return !m_narrationPlaying || m_state == Connected || m_state == Paused;
    case Gate::None: return true;
    }
    // Reached only by a value outside the enumerators, which then passes like Gate::None.
    return true;
}

// Not the opposite of Sends(): callers test the two separately, so one call can write locally and
// queue a record as well.
bool MultiplayerClient::WritesLocally() const {
    return m_state == Offline || m_state == Paused || m_state == Recording;
}

// Changes the local state by the record route: the values are serialised, rewound and handed to
// the processor registered for the type. What a processor checks or converts therefore applies
// here too, unlike a direct write to the world state. The slot matters only when slotted is true.
template <typename... Values>
void MultiplayerClient::ApplyLocally(Types type, bool slotted, int32_t slot, const Values&... values) {
    if (!m_worldState) return;
    // The shared buffer is free unless a call further up the stack is still having its record
    // processed. A setter reached from inside ProcessState finds the flag set and takes a fresh
    // buffer, leaving the outer record intact.
    const bool reuse = !m_localRecordInUse;
    if (reuse && !m_localRecord) {
        m_localRecord = std::make_shared<KZ::MemoryFileAppenable>();
        m_localHandle = KZ::FileHandle(m_localRecord, "");
    }
    // The buffer still holds the previous record. Without the cut, a shorter record would be
    // followed by leftover bytes of a longer one.
    if (reuse) m_localRecord->Truncate();
    const KZ::FileHandle record = reuse ? m_localHandle : NewRecordFile();
    if (slotted)
        StateSync::WriteUserUpdateRecord(record, type, slot, values...);
    else
        StateSync::WriteUpdateRecord(record, type, values...);
    // Writing leaves the position at the end, while the processor has to read from the first byte.
    record.Seek(0);
    m_localRecordInUse = true;
    StateSync::StateProcessorRegister::ProcessState(*m_worldState, record, false);
    // Only the call that claimed the shared buffer releases it. A nested call that cleared the
    // flag would free the buffer while the outer record is still being read.
    if (reuse) m_localRecordInUse = false;
}

// Checks neither the gate nor Sends(), so callers must do both first. The record is always a new
// one, because it is handed on to QueueRecord and must not share bytes with the local buffer.
template <typename... Values>
void MultiplayerClient::Send(Types type, bool slotted, int32_t slot, const Values&... values) {
    const KZ::FileHandle record = NewRecordFile();
    if (slotted)
        StateSync::WriteUserUpdateRecord(record, type, slot, values...);
    else
        StateSync::WriteUpdateRecord(record, type, values...);
    QueueRecord(type, record);
}

// The common path: gate, local write, send. Local::None skips the local write, FirstSlot addresses
// entry 0 and OwnSlot the entry of m_userId, while the sent record always carries m_userId.
// Example: for user 3, a slotted FirstSlot value lands in local entry 0 but is sent for slot 3.
template <typename... Values>
void MultiplayerClient::Set(Gate gate, Local local, Types type, bool slotted, const Values&... values) {
    if (!Passes(gate)) return;
    if (WritesLocally() && local != Local::None)
        ApplyLocally(type, slotted, local == Local::FirstSlot ? 0 : m_userId, values...);
    if (Sends()) Send(type, slotted, m_userId, values...);
}

using T = StateSync::IStateProcessor;

// ---- transformations and view settings ------------------------------------------------------

// Locally the bytes as given, zeros too: a closed project clears its transformation that
// way, which the guarded processors of peers ignore.
void MultiplayerClient::UpdateProjectTransform(const glm::mat4& m) {
    if (!Passes(Gate::N)) return;
    if (WritesLocally() && m_worldState) m_worldState->Write(StateSync::Global::k_projectTransformation, m);
    // The 0 is a filler: with slotted false the record is written without a slot.
    if (Sends()) Send(T::ProjectTransformation, false, 0, m);
}
void MultiplayerClient::UpdateAttachedProjectTransform(const glm::mat4& m) {
    if (!Passes(Gate::N)) return;
    if (WritesLocally() && m_worldState) m_worldState->Write(StateSync::Global::k_attachedProjectTransformation, m);
    if (Sends()) Send(T::AttachedProjectTransformation, false, 0, m);
}

// The parameter is a working buffer as well as input: when the client sends, the caller's vector
// has exactly ten entries afterwards. Given three planes, three are applied locally and three plus
// seven zero planes are sent; given twelve, both sides get the first ten.
void MultiplayerClient::UpdateCutplanes(std::vector<glm::vec4>& planes) {
    if (!Passes(Gate::N)) return;
    // Locally only the given planes (at most ten) are replaced.
    if (WritesLocally()) {
        // Copied before the resize below, so the padding planes do not reach the local state.
        const std::vector<glm::vec4> given(planes.begin(), planes.begin() + std::min<size_t>(planes.size(), 10));
        ApplyLocally(T::Cutplanes, false, 0, given);
    }
    if (!Sends()) return;
    // Peers always receive all ten planes.
    planes.resize(10, glm::vec4(0.0f));
    Send(T::Cutplanes, false, 0, planes);
}

void MultiplayerClient::UpdateHeadTransform(const glm::mat4& m) { Set(Gate::C, Local::FirstSlot, T::HeadTransform, true, m); }
void MultiplayerClient::UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second) {
    Set(Gate::C, Local::FirstSlot, T::HandleTransforms, true, first, second);
}
// Here and in the setters below, the casts fix the type the record templates deduce, so the width
// of a value in the record does not depend on how the platform defines int or unsigned char.
void MultiplayerClient::UpdateShaderVariant(int v) { Set(Gate::N, Local::FirstSlot, T::ShaderVariant, false, int32_t(v)); }
void MultiplayerClient::UpdateAttachedShaderVariant(int v) {
    Set(Gate::N, Local::FirstSlot, T::AttachedShaderVariant, false, int32_t(v));
}
void MultiplayerClient::UpdateShaderRenderID(int id) { Set(Gate::N, Local::FirstSlot, T::ShaderRenderID, false, int32_t(id)); }
void MultiplayerClient::UpdateAttachedShaderRenderID(int id) {
    Set(Gate::N, Local::FirstSlot, T::AttachedShaderRenderID, false, int32_t(id));
}
void MultiplayerClient::UpdateColorMatrix(const glm::ivec4& ids) { Set(Gate::N, Local::FirstSlot, T::ColorMatrix, false, ids); }
void MultiplayerClient::UpdateAttachedColorMatrix(const glm::ivec4& ids) {
    Set(Gate::N, Local::FirstSlot, T::AttachedColorMatrix, false, ids);
}
void MultiplayerClient::UpdateColorPalette(int p) { Set(Gate::N, Local::FirstSlot, T::ColorPalette, false, int32_t(p)); }
void MultiplayerClient::UpdateAttachedColorPalette(int p) {
    Set(Gate::N, Local::FirstSlot, T::AttachedColorPalette, false, int32_t(p));
}
void MultiplayerClient::UpdateCountingPointUniqueID(int id) {
    Set(Gate::N, Local::FirstSlot, T::CountingPointUniqueID, false, int32_t(id));
}
// Goes out as three records of different types, box first, so a reader of the stream can see the
// new box before the two flags.
void MultiplayerClient::UpdateROI(const std::pair<glm::vec3, glm::vec3>& box, bool locked, bool overlap) {
    Set(Gate::N, Local::FirstSlot, T::ROI, false, box);
    Set(Gate::N, Local::FirstSlot, T::RoiLocked, false, locked);
    Set(Gate::N, Local::FirstSlot, T::OverlapMasks, false, overlap);
}
void MultiplayerClient::UpdateMeshTransform(const glm::mat4& m) { Set(Gate::N, Local::FirstSlot, T::MeshTransformation, false, m); }
void MultiplayerClient::UpdateAttachedMeshTransform(const glm::mat4& m) {
    Set(Gate::N, Local::FirstSlot, T::AttachedMeshTransformation, false, m);
}
void MultiplayerClient::UpdateUserColor(int argb) { Set(Gate::C, Local::None, T::UserColors, true, int32_t(argb)); }
void MultiplayerClient::UpdateShouldClearWhiteboard(bool clear) {
    Set(Gate::C, Local::None, T::ShouldClearWhiteboard, false, clear);
}
// The record replaces the mask of all users, so the caller must pass the current mask and only
// this user's bit is changed. Example for user 3, whose bit is 8: mask 5 becomes 13 on opening,
// and 13 becomes 5 on closing.
void MultiplayerClient::UpdateAreMenusOpen(unsigned int mask, bool open) {
    // The remainder keeps the shift below 32; shifting a 32-bit value by 32 or more is undefined.
    const uint32_t bit = 1u << (static_cast<uint32_t>(m_userId) % 32);
    const uint32_t value = open ? (mask | bit) : (mask & ~bit);
    Set(Gate::C, Local::None, T::AreMenusOpen, false, value);
}
void MultiplayerClient::UpdateSurfaceGlobalOpacity(float o) {
    Set(Gate::N, Local::FirstSlot, T::SurfaceGlobalOpacity, false, o);
}
void MultiplayerClient::UpdateAvatarEmotion(unsigned char e) { Set(Gate::C, Local::FirstSlot, T::UserEmotions, true, uint8_t(e)); }
// Both halves of the pair travel in one record, so the number and its flag cannot be applied
// apart.
void MultiplayerClient::UpdateConfetti(const std::pair<double, bool>& confetti) {
    Set(Gate::C, Local::FirstSlot, T::ConfettiBuffer, true, confetti.first, confetti.second);
}
// Room visibility is not kept locally.
void MultiplayerClient::UpdateIsRoomOn(bool on) { Set(Gate::N, Local::None, T::IsRoomOn, false, on); }
void MultiplayerClient::UpdateSkyboxID(int id) { Set(Gate::N, Local::None, T::SkyboxID, false, int32_t(id)); }
void MultiplayerClient::UpdateNarrationState(unsigned char s) { Set(Gate::C, Local::None, T::NarrationState, false, uint8_t(s)); }
void MultiplayerClient::UpdateIsMuted() {
    // A negative id means no slot is held, and this record is addressed by slot. The value comes
    // from m_muted, so that member has to be updated before the call.
    if (m_userId < 0) return;
    Set(Gate::C, Local::None, T::MutedUsers, true, m_muted);
}
void MultiplayerClient::UpdatePartyMode(double t) { Set(Gate::C, Local::FirstSlot, T::PartyMode, false, t); }
// The server reads the second byte of this value as the owner's slot and writes zero to both bytes
// once that slot is no longer taken. On a little-endian machine 0x0301 names slot 3 as owner; an
// owner byte of 0 is never reset this way.
void MultiplayerClient::UpdateNarrationMenuState(unsigned short s) {
    Set(Gate::C, Local::None, T::NarrationMenuState, false, uint16_t(s));
}
void MultiplayerClient::UpdateNarrationMenuTransform(const glm::mat4& m) {
    Set(Gate::N, Local::None, T::NarrationMenuTransform, false, m);
}
void MultiplayerClient::UpdateNarrationViewerPosition(const glm::vec3& p) {
    Set(Gate::N, Local::None, T::NarrationViewerPosition, false, p);
}
void MultiplayerClient::UpdateNarrationViewerLookDirection(const glm::vec3& d) {
    Set(Gate::N, Local::None, T::NarrationViewerLookDirection, false, d);
}
void MultiplayerClient::UpdateRoomBrightnessValue(const float& b) { Set(Gate::N, Local::FirstSlot, T::RoomBrightness, false, b); }
void MultiplayerClient::UpdateAutoBrightness(const bool& a) { Set(Gate::N, Local::FirstSlot, T::UseAutoBrightness, false, a); }
void MultiplayerClient::UpdateMVDTransform(const glm::mat4& m) { Set(Gate::N, Local::FirstSlot, T::MVDTransformation, false, m); }
void MultiplayerClient::UpdateMVDAxisIndex(const glm::ivec4& a) { Set(Gate::N, Local::FirstSlot, T::MVDAxisIndex, false, a); }
// Gate::None lets this through even while narration plays, in every client state. Nothing is
// stored locally.
void MultiplayerClient::UpdateAreLeftRadialMenusOpen(const bool& open) {
    Set(Gate::None, Local::None, T::AreLeftRadialMenusOpen, true, open);
}
void MultiplayerClient::UpdateAreRightRadialMenusOpen(const bool& open) {
    Set(Gate::None, Local::None, T::AreRightRadialMenusOpen, true, open);
}
void MultiplayerClient::UpdateCutMeshes(bool cut) { Set(Gate::N, Local::FirstSlot, T::CutMeshes, false, cut); }
void MultiplayerClient::UpdateMeshCutDistance(float d) { Set(Gate::N, Local::FirstSlot, T::MeshCutDistance, false, d); }
void MultiplayerClient::UpdateTimepointID(unsigned int t) { Set(Gate::N, Local::FirstSlot, T::TimepointID, false, uint32_t(t)); }
void MultiplayerClient::UpdateAttachedTimepointID(unsigned int t) {
    Set(Gate::N, Local::FirstSlot, T::AttachedTimepointID, false, uint32_t(t));
}
void MultiplayerClient::UpdateIsMoviePlaying(bool p) { Set(Gate::N, Local::FirstSlot, T::IsMoviePlaying, false, p); }
void MultiplayerClient::UpdateIsAttachedMoviePlaying(bool p) {
    Set(Gate::N, Local::FirstSlot, T::IsAttachedMoviePlaying, false, p);
}
void MultiplayerClient::UpdateFrameHz(unsigned char r) { Set(Gate::N, Local::FirstSlot, T::FrameHz, false, uint8_t(r)); }
void MultiplayerClient::UpdateAttachedFrameHz(unsigned char r) {
    Set(Gate::N, Local::FirstSlot, T::AttachedFrameHz, false, uint8_t(r));
}
void MultiplayerClient::UpdateMultiTrackingHash(const std::string& hash) {
    Set(Gate::N, Local::FirstSlot, T::MultiTrackingHash, false, StateSync::MakeHashField(hash));
}
void MultiplayerClient::UpdateConferenceTableID(unsigned char id) {
    Set(Gate::N, Local::None, T::FurnitureSettingID, false, uint8_t(id));
}
void MultiplayerClient::UpdateChairCount(unsigned char c) { Set(Gate::N, Local::None, T::ChairCount, false, uint8_t(c)); }
void MultiplayerClient::UpdateRayCasterTransform(const glm::mat4& m) {
    Set(Gate::N, Local::FirstSlot, T::RayCasterTransform, false, m);
}
void MultiplayerClient::UpdateIsRayCasterSaved(bool s) { Set(Gate::N, Local::FirstSlot, T::IsRayCasterSaved, false, s); }
void MultiplayerClient::UpdateDroneCameraTransform(const glm::mat4& m) {
    Set(Gate::N, Local::FirstSlot, T::DroneCameraTransform, false, m);
}
void MultiplayerClient::UpdateMVDSource(unsigned char s) { Set(Gate::N, Local::FirstSlot, T::MVDSource, false, uint8_t(s)); }
void MultiplayerClient::UpdateShowHideMasks(int s) { Set(Gate::N, Local::FirstSlot, T::IsShowingMasks, false, int32_t(s)); }
// Locally the user's own entry, so nothing without a slot.
void MultiplayerClient::UpdateRightRadialSelection(unsigned char s) {
    Set(Gate::None, Local::OwnSlot, T::RightRadialMenuSelection, true, uint8_t(s));
}
void MultiplayerClient::UpdateLeftRadialSelection(unsigned char s) {
    Set(Gate::None, Local::OwnSlot, T::LeftRadialMenuSelection, true, uint8_t(s));
}
void MultiplayerClient::UpdateIsMirrorModeEnabled(bool e) { Set(Gate::N, Local::FirstSlot, T::IsMirrorModeEnabled, false, e); }
// While this is set, the server turns the project transformation about the z axis by -0.5 radians
// per second: a tick of 0.02 seconds adds -0.01 radians.
void MultiplayerClient::UpdateSpinData(bool s) { Set(Gate::N, Local::FirstSlot, T::SpinData, false, s); }

// The three rotation setters are local only: nothing is queued, and a recording client stores
// nothing either, which is why they test the state themselves instead of using WritesLocally().
void MultiplayerClient::UpdateRotationCount(int count) {
    if (Passes(Gate::N) && (m_state == Offline || m_state == Paused) && m_worldState)
        m_worldState->Write(StateSync::Global::k_rotationCount, int32_t(count));
}
void MultiplayerClient::UpdateRotationDirection(const glm::vec3& direction) {
    if (Passes(Gate::N) && (m_state == Offline || m_state == Paused) && m_worldState)
        m_worldState->Write(StateSync::Global::k_rotationDirection, direction);
}
void MultiplayerClient::UpdateRotationPoint(const glm::vec3& point) {
    if (Passes(Gate::N) && (m_state == Offline || m_state == Paused) && m_worldState)
        m_worldState->Write(StateSync::Global::k_rotationPoint, point);
}

// ---- voice ---------------------------------------------------------------------------------

void MultiplayerClient::UpdateAudioBuffer(const short* block, size_t byteLength, double time) {
    // The audio scene captures whole blocks; anything else would put a cut block on the wire.
    if (!Passes(Gate::C) || !block || byteLength != k_blockBytes) return;
    // Muting and scrambling work in place, so they need a copy; the caller's block stays as
    // captured.
    std::vector<int16_t> samples(block, block + byteLength / 2);
    int64_t sum = 0;
    // Widened before taking the absolute value, since -32768 has no positive counterpart in 16
    // bits.
    for (int16_t sample : samples) sum += std::abs(static_cast<int32_t>(sample));
    // The mean absolute amplitude, cut to a whole number: a sum of 2707 over 1354 samples gives 1.
    // It is taken before the mute below, so a muted block carries zeros as samples but keeps its
    // measured level.
    const int32_t mean = static_cast<int32_t>(sum / k_samplesPerBlock);
    if (m_muted) std::fill(samples.begin(), samples.end(), int16_t(0));
    // A view onto samples, not a copy, so the later in-place scramble also changes what the second
    // use of bytes writes.
    const StateSync::ByteView bytes{samples.data(), byteLength};
    const int32_t count = static_cast<int32_t>(byteLength);
    // Has to come before the scramble, as the local state takes the plain samples. They go to
    // entry 0 whatever the user's id.
    if (WritesLocally()) {
        ApplyLocally(T::UserAudioBuffer, true, 0, time, count, bytes);
        ApplyLocally(T::UserAudioBufferMeans, true, 0, mean);
    }
    if (!Sends()) return;
    // Recordings keep the samples as they are; a room hears them scrambled with the shared key.
    if (m_state != Recording) KZ::Scramble(samples.data(), byteLength, KZ::Keys::Get(KZ::Keys::Id::AudioKey).c_str());
    Send(T::UserAudioBuffer, true, m_userId, time, count, bytes);
    Send(T::UserAudioBufferMeans, true, m_userId, mean);
}

// ---- named values and sections ---------------------------------------------------------------

void MultiplayerClient::UpdateOpenedProject(const std::string& name) {
    // A line feed alone stands for "no project" and is not a project name.
    if (Passes(Gate::N) && m_state == Recording && name != "\n") m_recordedProjects.insert(name);
    // Set tests the gate again. The separate test above keeps a name out of m_recordedProjects
    // when its record would be refused; the line feed itself is still passed on here.
    Set(Gate::N, Local::FirstSlot, T::OpenedProject, false, name);
}
// Adds to the same m_recordedProjects as the opened project, so that collection covers both.
void MultiplayerClient::UpdateAttachedProject(const std::string& name) {
    if (Passes(Gate::N) && m_state == Recording && name != "\n") m_recordedProjects.insert(name);
    Set(Gate::N, Local::FirstSlot, T::AttachedProject, false, name);
}
void MultiplayerClient::UpdateShaderUniforms(const std::string& json) {
    Set(Gate::N, Local::FirstSlot, T::ShaderUniforms, false, json);
}
void MultiplayerClient::UpdateAttachedShaderUniforms(const std::string& json) {
    Set(Gate::N, Local::FirstSlot, T::AttachedShaderUniforms, false, json);
}
// Locally a user working alone owns the whole list: entry 0 and 31 empty ones.
void MultiplayerClient::WriteOwnList(int section, const std::string& text) {
    // Replaces the whole section, so entries left there for other slots are lost. m_worldState is
    // used unchecked: callers must test it first, as both setters below do.
    std::vector<std::string> list(32);
    list[0] = text;
    m_worldState->GetSections().Write(section, list);
}
// Does not go through Set because the two sides differ in shape: locally two complete lists are
// replaced, one per name, while the sent record holds both names for a single slot.
void MultiplayerClient::UpdateToolNames(const std::string& first, const std::string& second) {
    if (!Passes(Gate::C)) return;
    if (WritesLocally() && m_worldState) {
        WriteOwnList(StateSync::Section::ToolNamesFirst, first);
        WriteOwnList(StateSync::Section::ToolNamesSecond, second);
    }
    if (Sends()) Send(T::ToolNames, true, m_userId, first, second);
}
void MultiplayerClient::UpdateUserGeometry(const std::string& text) {
    if (!Passes(Gate::C)) return;
    if (WritesLocally() && m_worldState) WriteOwnList(StateSync::Section::UserGeometry, text);
    if (Sends()) Send(T::UserGeometry, true, m_userId, text);
}
void MultiplayerClient::UpdateCountingPoints(const std::vector<StateSync::ColorPoint>& points) {
    Set(Gate::N, Local::FirstSlot, T::CountingPoints, false, points);
}
void MultiplayerClient::UpdateCountingPointColorMap(const std::map<int, int>& colors) {
    Set(Gate::N, Local::FirstSlot, T::CountingPointColorMap, false, std::map<int32_t, int32_t>(colors.begin(), colors.end()));
}
void MultiplayerClient::UpdateArrowDecorations(const std::vector<StateSync::Arrow>& arrows) {
    Set(Gate::N, Local::FirstSlot, T::ArrowDecorations, false, arrows);
}
void MultiplayerClient::UpdateBoxDecorations(const std::vector<StateSync::Box>& boxes) {
    Set(Gate::N, Local::FirstSlot, T::BoxDecorations, false, boxes);
}
void MultiplayerClient::UpdateUserName(const std::string& name) { Set(Gate::C, Local::None, T::UserNames, true, name); }
void MultiplayerClient::UpdateUserAffiliation(const std::string& affiliation) {
    Set(Gate::C, Local::None, T::UserAffiliations, true, affiliation);
}
// Carries one stroke, not the list. The server empties its stroke lists at the end of every tick,
// so a stroke is handed out only in the tick that took it in.
void MultiplayerClient::UpdateWhiteboardStrokes(const StateSync::WhiteboardStroke& stroke) {
    Set(Gate::C, Local::None, T::WhiteboardStrokes, false, stroke);
}
void MultiplayerClient::UpdateAngleMeasurements(const std::vector<StateSync::AngleAnchor>& angles) {
    Set(Gate::N, Local::FirstSlot, T::AngleMeasurements, false, angles);
}
void MultiplayerClient::UpdateLengthMeasurements(const std::vector<std::vector<StateSync::Anchor>>& lengths) {
    Set(Gate::N, Local::FirstSlot, T::LengthMeasurements, false, lengths);
}
void MultiplayerClient::UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) {
    Set(Gate::N, Local::FirstSlot, T::SurfaceTagOpacities, false, opacities);
}
void MultiplayerClient::UpdateRoiMask(const StateSync::MaskStroke& stroke) {
    Set(Gate::C, Local::None, T::MaskStrokes, false, stroke);
}
void MultiplayerClient::UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& stops) {
    Set(Gate::N, Local::FirstSlot, T::TransferFunctionColors, false, stops);
}
void MultiplayerClient::UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& stops) {
    Set(Gate::N, Local::FirstSlot, T::TransferFunctionOpacity, false, stops);
}
// The identity removes the mesh's own transform.
void MultiplayerClient::UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform) {
    Set(Gate::C, Local::FirstSlot, T::IndependentMeshTransforms, false, mesh, transform);
}
void MultiplayerClient::UpdateRasterPalette(Raster palette) {
    Set(Gate::N, Local::FirstSlot, T::PaletteRaster, false, palette);
}
void MultiplayerClient::UpdateAttachedRasterPalette(Raster palette) {
    Set(Gate::N, Local::FirstSlot, T::AttachedPaletteRaster, false, palette);
}
void MultiplayerClient::UpdateNewColorPalette(const std::string& name) {
    Set(Gate::N, Local::FirstSlot, T::PaletteHash, false, name);
}
void MultiplayerClient::UpdateNewAttachedColorPalette(const std::string& name) {
    Set(Gate::N, Local::FirstSlot, T::AttachedPaletteHash, false, name);
}
void MultiplayerClient::UpdateMultiTrackingSeries(const std::map<int, StateSync::OnionPointSeries>& series) {
    Set(Gate::N, Local::FirstSlot, T::MultiTrackingSeries, false,
        std::map<int32_t, StateSync::OnionPointSeries>(series.begin(), series.end()));
}
// Never stored locally. Set would always send under m_userId, so the slot is chosen here, and both
// records must use the same one to keep address and version together.
void MultiplayerClient::UpdateUserAvatarInfo(const std::string& url, unsigned char version, bool asFirstSlot) {
    if (!Passes(Gate::C) || !Sends()) return;
    const int32_t slot = asFirstSlot ? 0 : m_userId;
    Send(T::UserAvatarURLs, true, slot, url);
    Send(T::UserAvatarVersions, true, slot, uint8_t(version));
}
// Addressed by slot and not kept locally. The server resets all 32 entries at the end of each
// tick, so a node lasts one tick there.
void MultiplayerClient::UpdateDrawingPoints(const StateSync::DrawingNode& node) {
    Set(Gate::N, Local::None, T::DrawingPoints, true, node);
}

void MultiplayerClient::UpdateSupplementalImage(const std::string& name, KZ::FileHandle image) {
    if (!Passes(Gate::N)) return;
    // Three routes: offline or paused keeps the image in the local state, recording writes a
    // record with the name, and any other state sends the image over TCP. Unlike most setters,
    // recording leaves the local state untouched here.
    if (m_state == Offline || m_state == Paused) {
        if (m_worldState) m_worldState->SetSupplemental(name, image);
        return;
    }
    if (m_state != Recording) {
        SendSupplementalImage(name, image);
        return;
    }
    // Recordings keep the name only: the image is stored as an empty file.
    CheckUpdatePacketSize(Datagram::k_size + 1);
    const KZ::FileHandle record = NewRecordFile();
    StateSync::WriteUpdateRecord(record, T::SupplementalImage, name, KZ::FileHandle());
    if (!m_recordFile.Valid()) return;
    // An entry is the time, a 32-bit byte count and then the record, so a 40-byte record is
    // preceded by m_time and the number 40. A reader needs this order to know where the record
    // ends.
    KZ::Write(m_recordFile, m_time);
    KZ::Write(m_recordFile, static_cast<uint32_t>(record.GetSize()));
    m_recordFile.Write(record.GetPointerConst(), record.GetSize());
}

// Too large for datagrams: one TCP message (its total length first), cut into chunks while
// the manager holds its keep-alives back.
void MultiplayerClient::SendSupplementalImage(const std::string& name, const KZ::FileHandle& image) {
    if (!m_tcp) return;
    const KZ::FileHandle message = NewRecordFile();
    // Reserves eight bytes for the length, which is known only once the record has been written
    // behind them.
    KZ::Write(message, uint64_t(0));
    StateSync::WriteUpdateRecord(message, T::SupplementalImage, name, image);
    // Counts the length field too: a record of 100 bytes gives 108. The value must stay 64 bits
    // wide to fill exactly the reserved space when it is written over the zero.
    const uint64_t total = message.GetSize();
    message.Seek(0);
    KZ::Write(message, total);
    // Fetched after the last write, so no later growth of the file can move the bytes it points
    // to.
    const auto* bytes = static_cast<const uint8_t*>(message.GetPointerConst());
    // A message cut short by a full queue would break the stream: refuse it whole instead.
    if (!bytes || total > Network::PacketManager::k_maxQueuedBytes / 2) {
        Print(LogWarning, "C: A supplemental image of %llu bytes is too large to send", static_cast<unsigned long long>(total));
        return;
    }
    m_tcp->SetSendingLargeMessage(true);
    // Example: 70000 bytes leave as chunks of 32768, 32768 and 4464. No chunk has a header of its
    // own; the receiver relies on the total at the front.
    for (uint64_t at = 0; at < total; at += k_tcpChunk) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(k_tcpChunk, total - at));
        // The narrowing loses nothing, as a chunk is at most 32768 bytes and 16 bits hold up to
        // 65535.
        Network::Packet chunk(bytes + at, static_cast<uint16_t>(length));
        // The server listens on one TCP port per slot, counted up from the first, so slot 3 uses
        // the first port plus 3. Without a slot the first port is used.
        chunk.SetAddress(static_cast<uint16_t>(m_network.serverTCPFirstPort + std::max(m_userId, 0)), m_server.address);
        // Leaves the loop rather than the method, so the large-message flag is still cleared
        // below.
        if (!m_tcp->PushPacket(chunk)) break;
    }
    m_tcp->SetSendingLargeMessage(false);
}
