#pragma once
// The shared state of a multiplayer room: a fixed global block and an audio block (plain
// byte images, see globalblock.h), the current supplemental image and the section table of
// variable-size values. A passive container: the client setters, the state processors and
// whole received states write it; the application reads it back every frame.
//
// Everything in it may have come from a peer. The typed readers below are range-safe: an
// offset outside the block reads as zero, bools are any non-zero byte, and the readers the
// project uses hand out what was received without trusting it further (callers check ids
// against their own tables).
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"

namespace StateSync {

class WorldState {
public:
    // Empty: no blocks until Reset, which every owner calls right after constructing.
    WorldState() = default;
    // Shares the global, audio and supplemental files; copies the section table.
    WorldState(const WorldState& other) = default;
    WorldState& operator=(const WorldState& other) = default;
    // Takes the three files over; the section table is copied.
    WorldState(WorldState&& other) noexcept;
    WorldState& operator=(WorldState&& other) noexcept;

    // New blocks with the default values, an empty section table, no supplemental image.
    void Reset();
    // An independent state with this one's global block and sections (audio zero).
    WorldState Copy() const;
    // Takes a received global block and section table over; the audio block and the
    // supplemental image stay.
    void AdoptShared(const KZ::FileHandle& global, const SectionTable& sections) {
        m_global = global;
        m_sections = sections;
    }

    // ---- raw blocks ----------------------------------------------------------------------
    const KZ::FileHandle& GetGlobal() const { return m_global; }
    const KZ::FileHandle& GetAudio() const { return m_audio; }
    SectionTable& GetSections() { return m_sections; }
    const SectionTable& GetSections() const { return m_sections; }

    // A value of the global block at a byte offset; zero outside the block.
    template <typename T>
    T Read(uint32_t offset) const {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>);
        T value{};
        const void* bytes = GlobalBytes(offset, sizeof(T));
        if (bytes) std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // A stored bool: any non-zero byte is true.
    bool ReadBool(uint32_t offset) const { return Read<uint8_t>(offset) != 0; }
    // Writes in place; ignored outside the block.
    template <typename T>
    void Write(uint32_t offset, const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            Write<uint8_t>(offset, value ? 1 : 0);
        } else if (void* bytes = GlobalBytes(offset, sizeof(T))) {
            std::memcpy(bytes, &value, sizeof(T));
        }
    }
    void WriteBytes(uint32_t offset, const void* data, uint32_t size);
    // Into the audio block; ignored outside it.
    void WriteAudio(uint32_t offset, const void* data, uint32_t size);

    // ---- values the project reads ------------------------------------------------------
    // Plane `index` 0..9; zero (no plane) outside that range or when a component is not
    // finite.
    glm::vec4 GetCutplane(int index) const;
    bool GetCutMeshes() const { return ReadBool(Global::k_cutMeshes); }
    uint8_t GetMVDSource() const { return Read<uint8_t>(Global::k_mvdSource); }
    // Any furniture setting puts the room in table mode.
    bool GetTableMode() const { return Read<uint8_t>(Global::k_furnitureSettingID) != 0; }
    int32_t GetShaderRenderID(bool attached) const;
    int32_t GetShaderVariant(bool attached) const;
    glm::ivec4 GetColorMatrix(bool attached) const;
    int32_t GetColorPalette(bool attached) const;
    std::string GetShaderUniforms(bool attached) const;
    std::string GetPaletteName(bool attached) const;
    // False when no valid raster is stored.
    bool GetPaletteRaster(bool attached, Raster& raster) const;
    bool GetIsMoviePlaying(bool attached) const;
    uint8_t GetFrameHz(bool attached) const;
    uint32_t GetTimepointID(bool attached) const;
    TransferFunctionColorStops GetTransferFunctionColors() const;
    TransferFunctionOpacityStops GetTransferFunctionOpacity() const;
    glm::mat4 GetProjectTransform(bool attached) const;
    glm::mat4 GetMeshTransform(bool attached) const;
    glm::mat4 GetRayCasterTransform() const { return Read<glm::mat4>(Global::k_rayCasterTransform); }
    bool GetIsRayCasterSaved() const { return ReadBool(Global::k_isRayCasterSaved); }
    glm::mat4 GetDroneCameraTransform() const { return Read<glm::mat4>(Global::k_droneCameraTransform); }
    // Users sit round the conference table facing one view point.
    bool GetIsMirrorModeEnabled() const { return ReadBool(Global::k_isMirrorModeEnabled); }
    // The presenter's menu: user slot in the high byte, menu id in the low byte.
    uint16_t GetNarrationMenuState() const { return Read<uint16_t>(Global::k_narrationMenuState); }
    std::string GetProjectName(bool attached) const;

    // ---- per user slot (0..31; other slots read as zero or empty) -----------------------
    glm::mat4 GetHeadTransform(int slot) const;
    int32_t GetUserColor(int slot) const;
    std::string GetUserName(int slot) const;
    std::string GetUserAffiliation(int slot) const;

    // ---- flags of this application's copy ----------------------------------------------
    // Set when a state arrives; the application clears it at the end of the frame.
    bool GetReceived() const { return m_received != 0; }
    void SetReceived(bool received) { m_received = received ? 1 : 0; }
    // Set when shared project settings arrived; the project clears it once it applied them.
    bool IsSharedSettingsPending() const { return m_sharedSettingsPending; }
    void SetSharedSettingsPending(bool pending) { m_sharedSettingsPending = pending; }
    // Raised by every applied record and received state; lowered only by Reset.
    bool GetChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    // Set while a replayed state (key frames) drives the projects' placement: the frame then
    // takes the project transforms from here over the projects' own. The application clears
    // it once no replay runs.
    bool GetTransformReplay() const { return m_transformReplay; }
    void SetTransformReplay(bool replay) { m_transformReplay = replay; }

    const std::string& GetSupplementalName() const { return m_supplementalName; }
    const KZ::FileHandle& GetSupplemental() const { return m_supplemental; }
    void SetSupplemental(const std::string& name, const KZ::FileHandle& image) {
        m_supplementalName = name;
        m_supplemental = image;
    }

private:
    // The block's bytes at [offset, offset + size), or null when they are not all inside.
    void* GlobalBytes(uint32_t offset, uint64_t size) const;
    std::string ReadSlotString(int section, int slot) const;

    KZ::FileHandle m_global;
    KZ::FileHandle m_audio;
    std::string m_supplementalName;
    KZ::FileHandle m_supplemental;
    SectionTable m_sections;
    bool m_changed = false;
    uint8_t m_received = 0;
    bool m_sharedSettingsPending = false;
    bool m_transformReplay = false;
};

}  // namespace StateSync
