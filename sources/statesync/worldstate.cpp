/*
 * Builds the default byte image of a room's state and reads or writes values in it by byte offset.
 * Fixed-size values of the global block pass through one range check in GlobalBytes, while texts,
 * lists and rasters come from the section table. Reset has to run first, as it creates the blocks
 * everything else works on. Plain copies of a state share those blocks, so a write through one
 * shows in the other; Copy gives a state with blocks of its own.
 */
#include "statesync/worldstate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "voxels/raster.h"

namespace StateSync {

namespace {

// The position goes back to the start after the write, so a sequential reader of the new block
// begins at its first byte.
KZ::FileHandle NewBlock(const void* bytes, uint64_t size) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    file.Write(bytes, size);
    file.Seek(0);
    return file;
}

// There is no range check here: offset plus size must lie inside the block.
void Put(std::vector<uint8_t>& block, uint32_t offset, const void* value, size_t size) {
    std::memcpy(block.data() + offset, value, size);
}

}  // namespace

// The source loses its files but keeps its sections and flags, so it needs a Reset before it is
// used as a state again.
WorldState::WorldState(WorldState&& other) noexcept
    : m_global(std::move(other.m_global)),
      m_audio(std::move(other.m_audio)),
      m_supplementalName(std::move(other.m_supplementalName)),
      m_supplemental(std::move(other.m_supplemental)),
      m_sections(other.m_sections),
      m_changed(other.m_changed),
      m_received(other.m_received),
      m_sharedSettingsPending(other.m_sharedSettingsPending),
      m_transformReplay(other.m_transformReplay) {
    other.m_global = KZ::FileHandle();
    other.m_audio = KZ::FileHandle();
    other.m_supplemental = KZ::FileHandle();
    other.m_supplementalName.clear();
}

WorldState& WorldState::operator=(WorldState&& other) noexcept {
    // Without this test, assigning a state to itself would drop its own files in the clearing
    // steps below.
    if (this == &other) return *this;
    m_global = std::move(other.m_global);
    m_audio = std::move(other.m_audio);
    m_supplementalName = std::move(other.m_supplementalName);
    m_supplemental = std::move(other.m_supplemental);
    m_sections = SectionTable(other.m_sections);
    m_changed = other.m_changed;
    m_received = other.m_received;
    m_sharedSettingsPending = other.m_sharedSettingsPending;
    m_transformReplay = other.m_transformReplay;
    other.m_global = KZ::FileHandle();
    other.m_audio = KZ::FileHandle();
    other.m_supplemental = KZ::FileHandle();
    other.m_supplementalName.clear();
    return *this;
}

// Fills a zeroed buffer with the defaults that are not zero, then wraps it in a new file. Because
// the handles are replaced and the old bytes are not overwritten, another state sharing the old
// blocks keeps its values.
void WorldState::Reset() {
    std::vector<uint8_t> block(Global::k_size, 0);
    glm::mat4 projectDefault(1.0f);
    // The project transformations start with a w of 1.2, not the identity.
    projectDefault[3][3] = 1.2f;
    Put(block, Global::k_projectTransformation, &projectDefault, sizeof(glm::mat4));
    Put(block, Global::k_attachedProjectTransformation, &projectDefault, sizeof(glm::mat4));
    const glm::mat4 identity(1.0f);
    Put(block, Global::k_droneCameraTransform, &identity, sizeof(glm::mat4));
    // The buffer starts as zeros, so fields whose empty value is -1 must be written explicitly.
    const int32_t none = -1;
    for (uint32_t offset : {Global::k_shaderVariant, Global::k_shaderRenderID, Global::k_attachedShaderVariant,
                            Global::k_attachedShaderRenderID, Global::k_colorPalette, Global::k_attachedColorPalette,
                            Global::k_skyboxID})
        Put(block, offset, &none, 4);
    const glm::ivec4 noColours(-1);
    Put(block, Global::k_colorMatrix, &noColours, 16);
    Put(block, Global::k_attachedColorMatrix, &noColours, 16);
    // Only slot 0 gets a colour; the other slots stay 0. GetUserColor(0) returns these bits as a
    // signed number, -2236963.
    const uint32_t firstUserColour = 0xFFDDDDDDu;
    Put(block, Global::k_userColors, &firstUserColour, 4);
    block[Global::k_isRoomOn] = 1;
    block[Global::k_useAutoBrightness] = 1;
    const float brightness = 1.0f;
    Put(block, Global::k_roomBrightness, &brightness, 4);
    const int32_t showingMasks = 1;
    Put(block, Global::k_isShowingMasks, &showingMasks, 4);
    Put(block, Global::k_globalStateVersion, &Global::k_layoutVersion, 4);
    m_global = NewBlock(block.data(), block.size());

    const std::vector<uint8_t> audio(Audio::k_size, 0);
    m_audio = NewBlock(audio.data(), audio.size());

    m_sections = SectionTable();
    m_supplementalName.clear();
    m_supplemental = KZ::FileHandle();
    m_changed = false;
    m_received = 0;
    m_sharedSettingsPending = false;
    m_transformReplay = false;
}

// Reset gives the copy its own blocks before any bytes are copied in. The flags and the
// supplemental image keep their Reset values and are not carried over.
WorldState WorldState::Copy() const {
    WorldState copy;
    copy.Reset();
    // An adopted global block may have another length. A shorter one leaves the defaults in the
    // tail, and a longer one is cut at k_size.
    const uint64_t size = std::min<uint64_t>(m_global.GetSize(), Global::k_size);
    if (size && m_global.GetPointerConst()) std::memcpy(copy.m_global.GetPointer(), m_global.GetPointerConst(), size);
    copy.m_sections = SectionTable(m_sections);
    return copy;
}

// The size is compared with the room left after the offset, which avoids a sum that could wrap;
// the offset test before it keeps that subtraction from going below zero. In a block of 100 bytes,
// 4 bytes at offset 96 fit, but at 97 only 3 are left and the result is null. The pointer leads
// into the shared block itself, so it must not be kept after the block is replaced.
void* WorldState::GlobalBytes(uint32_t offset, uint64_t size) const {
    void* bytes = m_global.GetPointer();
    if (!bytes || offset > m_global.GetSize() || size > m_global.GetSize() - offset) return nullptr;
    return static_cast<uint8_t*>(bytes) + offset;
}

// A range that does not fit completely is dropped whole, never written in part.
void WorldState::WriteBytes(uint32_t offset, const void* data, uint32_t size) {
    if (void* bytes = GlobalBytes(offset, size)) std::memcpy(bytes, data, size);
}

void WorldState::WriteAudio(uint32_t offset, const void* data, uint32_t size) {
    auto* bytes = static_cast<uint8_t*>(m_audio.GetPointer());
    if (!bytes || offset > m_audio.GetSize() || size > m_audio.GetSize() - offset) return;
    std::memcpy(bytes + offset, data, size);
}

glm::vec4 WorldState::GetCutplane(int index) const {
    if (index < 0 || index >= static_cast<int>(Global::k_cutplaneCount)) return glm::vec4(0.0f);
    // Planes lie 16 bytes apart, so index 9 starts 144 bytes after the first.
    const glm::vec4 plane = Read<glm::vec4>(Global::k_cutplanes + 16 * index);
    // One NaN or infinite component voids the whole plane, so callers never calculate with it.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(plane[i])) return glm::vec4(0.0f);
    return plane;
}

// In this and the following getters, the flag picks between two parallel sets of fields, one for
// the attached project.
int32_t WorldState::GetShaderRenderID(bool attached) const {
    return Read<int32_t>(attached ? Global::k_attachedShaderRenderID : Global::k_shaderRenderID);
}
int32_t WorldState::GetShaderVariant(bool attached) const {
    return Read<int32_t>(attached ? Global::k_attachedShaderVariant : Global::k_shaderVariant);
}
glm::ivec4 WorldState::GetColorMatrix(bool attached) const {
    return Read<glm::ivec4>(attached ? Global::k_attachedColorMatrix : Global::k_colorMatrix);
}
int32_t WorldState::GetColorPalette(bool attached) const {
    return Read<int32_t>(attached ? Global::k_attachedColorPalette : Global::k_colorPalette);
}
bool WorldState::GetIsMoviePlaying(bool attached) const {
    return ReadBool(attached ? Global::k_isAttachedMoviePlaying : Global::k_isMoviePlaying);
}
uint8_t WorldState::GetFrameHz(bool attached) const {
    return Read<uint8_t>(attached ? Global::k_attachedFrameHz : Global::k_frameHz);
}
uint32_t WorldState::GetTimepointID(bool attached) const {
    return Read<uint32_t>(attached ? Global::k_attachedTimepointID : Global::k_timepointID);
}
glm::mat4 WorldState::GetProjectTransform(bool attached) const {
    return Read<glm::mat4>(attached ? Global::k_attachedProjectTransformation : Global::k_projectTransformation);
}
// Reset stores no default for this matrix, so it reads as all zeros, not identity, until something
// writes it.
glm::mat4 WorldState::GetMeshTransform(bool attached) const {
    return Read<glm::mat4>(attached ? Global::k_attachedMeshTransformation : Global::k_meshTransformation);
}

// The result of the section read is not passed on, so the caller gets no sign of whether it
// succeeded.
std::string WorldState::GetShaderUniforms(bool attached) const {
    std::string text;
    m_sections.Read(attached ? AttachedShaderUniforms : ShaderUniforms, text);
    return text;
}
std::string WorldState::GetPaletteName(bool attached) const {
    std::string name;
    m_sections.Read(attached ? AttachedPaletteHash : PaletteHash, name);
    return name;
}
// Reading into a local first leaves the caller's raster untouched when the method returns false.
bool WorldState::GetPaletteRaster(bool attached, Raster& raster) const {
    Raster stored;
    if (!m_sections.Read(attached ? AttachedPaletteRaster : PaletteRaster, stored) || !stored.Valid()) return false;
    raster = std::move(stored);
    return true;
}
std::string WorldState::GetProjectName(bool attached) const {
    std::string name;
    m_sections.Read(attached ? AttachedProject : OpenedProject, name);
    return name;
}
TransferFunctionColorStops WorldState::GetTransferFunctionColors() const {
    TransferFunctionColorStops stops;
    m_sections.Read(TransferFunctionColors, stops);
    return stops;
}
TransferFunctionOpacityStops WorldState::GetTransferFunctionOpacity() const {
    TransferFunctionOpacityStops stops;
    m_sections.Read(TransferFunctionOpacity, stops);
    return stops;
}

// Each matrix takes 64 bytes, so slot 31 starts at 1984. A slot out of range gives an all-zero
// matrix, which has no inverse.
glm::mat4 WorldState::GetHeadTransform(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(Global::k_slotCount)) return glm::mat4(0.0f);
    return Read<glm::mat4>(Global::k_headTransform + 64 * slot);
}
int32_t WorldState::GetUserColor(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(Global::k_slotCount)) return 0;
    return Read<int32_t>(Global::k_userColors + 4 * slot);
}
// The stored list can be shorter than the number of slots, so the slot is checked against its real
// size: with three names, slot 3 gives an empty string. Each call reads the whole list to return
// one entry.
std::string WorldState::ReadSlotString(int section, int slot) const {
    std::vector<std::string> list;
    if (slot < 0 || !m_sections.Read(section, list) || slot >= static_cast<int>(list.size())) return {};
    return list[slot];
}
std::string WorldState::GetUserName(int slot) const { return ReadSlotString(UserNames, slot); }
std::string WorldState::GetUserAffiliation(int slot) const { return ReadSlotString(UserAffiliations, slot); }

}  // namespace StateSync
