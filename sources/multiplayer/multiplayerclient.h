#pragma once
// The application's connection to a multiplayer room. This build has no network transport:
// the client runs offline (0), idle (1), recording (3) or paused (4). Every update setter
// turns one value into one update record; offline, paused or recording the value also goes
// straight into the local world state, so that a user working alone keeps the same state
// as a shared room. While recording, the records of each frame become one entry of the
// record file (float64 clock, int32 byte count, the records).
// Frame thread only: the setters share their members with Update.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"

#include "statesync/sectiontable.h"

class Raster;
namespace StateSync {
class WorldState;
}

class MultiplayerClient {
public:
    enum State : int32_t { Offline = 0, Idle = 1, Connected = 2, Recording = 3, Paused = 4 };

    // `worldState`: the application's shared state, not owned.
    explicit MultiplayerClient(StateSync::WorldState* worldState);
    virtual ~MultiplayerClient();

    // ---- lifecycle -----------------------------------------------------------------------
    virtual void Update(float dt);
    // Idle; resets the shared world state to its defaults. Does nothing when already started.
    void Init();
    // Offline again, without a user slot.
    void Disconnect();
    void Pause() { m_state = Paused; }
    // Records go to `file` from now on; the user takes slot 0.
    void Record(const KZ::FileHandle& file);

    int GetState() const { return m_state; }
    bool IsActiveState() const { return m_state == Connected || m_state == Recording; }
    int GetUserId() const { return m_userId; }
    uint32_t GetClientSlots() const { return m_clientSlots; }
    double GetTime() const { return m_time; }
    void SetTime(double time) { m_time = time; }
    bool GetIsMuted() const { return m_muted; }
    void SetIsMuted(bool muted) { m_muted = muted; }
    bool GetShowTCPWarning() const { return m_showTCPWarning; }
    void SetShowTCPWarning(bool show) { m_showTCPWarning = show; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }
    void SetIsNarrationPlaying(bool playing) { m_narrationPlaying = playing; }
    const std::set<std::string>& GetRecordedProjects() const { return m_recordedProjects; }

    // ---- update setters --------------------------------------------------------------------
    void UpdateProjectTransform(const glm::mat4& transform);
    void UpdateAttachedProjectTransform(const glm::mat4& transform);
    // At most ten planes; locally only the given ones are replaced.
    void UpdateCutplanes(std::vector<glm::vec4>& planes);
    void UpdateHeadTransform(const glm::mat4& transform);
    void UpdateShaderVariant(int variant);
    void UpdateAttachedShaderVariant(int variant);
    void UpdateShaderRenderID(int renderId);
    void UpdateAttachedShaderRenderID(int renderId);
    void UpdateColorMatrix(const glm::ivec4& colorIds);
    void UpdateAttachedColorMatrix(const glm::ivec4& colorIds);
    void UpdateColorPalette(int palette);
    void UpdateAttachedColorPalette(int palette);
    void UpdateMeshTransform(const glm::mat4& transform);
    void UpdateAttachedMeshTransform(const glm::mat4& transform);
    void UpdateSurfaceGlobalOpacity(float opacity);
    void UpdateConfetti(const std::pair<double, bool>& confetti);
    void UpdateIsRoomOn(bool on);
    void UpdatePartyMode(double time);
    void UpdateMVDTransform(const glm::mat4& transform);
    void UpdateMVDAxisIndex(const glm::ivec4& axes);
    void UpdateCutMeshes(bool cut);
    void UpdateTimepointID(unsigned int timepoint);
    void UpdateAttachedTimepointID(unsigned int timepoint);
    void UpdateIsMoviePlaying(bool playing);
    void UpdateIsAttachedMoviePlaying(bool playing);
    // The rate index, one byte.
    void UpdateFrameHz(unsigned char rateIndex);
    void UpdateAttachedFrameHz(unsigned char rateIndex);
    void UpdateMultiTrackingHash(const std::string& hash);
    void UpdateRayCasterTransform(const glm::mat4& transform);
    void UpdateIsRayCasterSaved(bool saved);
    void UpdateDroneCameraTransform(const glm::mat4& transform);
    void UpdateMVDSource(unsigned char source);
    void UpdateSpinData(bool spin);
    void UpdateOpenedProject(const std::string& name);
    void UpdateAttachedProject(const std::string& name);
    void UpdateShaderUniforms(const std::string& json);
    void UpdateAttachedShaderUniforms(const std::string& json);
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities);
    void UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& stops);
    void UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& stops);
    // Locally the identity removes the mesh's own transform.
    void UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform);
    void UpdateRasterPalette(Raster palette);
    void UpdateAttachedRasterPalette(Raster palette);
    void UpdateNewColorPalette(const std::string& name);
    void UpdateNewAttachedColorPalette(const std::string& name);
    // The whole counting point list (section 7), the colour map (section 8) and the shared
    // next counting id.
    void UpdateCountingPoints(const StateSync::CountingPointList& points);
    void UpdateCountingPointColorMap(const std::map<int32_t, int32_t>& colorMap);
    void UpdateCountingPointUniqueID(int id);

private:
    // N: nothing while a narration plays. C: while a narration plays, only connected or
    // paused.
    enum class Gate { N, C, None };
    bool Passes(Gate gate) const;
    bool WritesLocally() const;
    // Appends one record (field id, the user's slot for per-user fields, the value bytes)
    // to what the frame sends or records.
    void AppendRecord(int32_t fieldId, bool perUser, const KZ::FileHandle& value);
    template <typename T>
    void SetGlobal(Gate gate, int32_t fieldId, uint32_t offset, const T& value, bool perUser = false);
    template <typename T>
    void SetSection(Gate gate, int32_t fieldId, int section, const T& value);
    void FlushRecords();

    StateSync::WorldState* m_worldState;
    State m_state = Offline;
    bool m_narrationPlaying = false;
    double m_time = 0.0;
    int32_t m_userId = -1;
    uint32_t m_clientSlots = 0;
    bool m_muted = false;
    bool m_showTCPWarning = false;
    std::pair<bool, bool> m_menusDirty{false, false};
    KZ::FileHandle m_recordFile;
    std::set<std::string> m_recordedProjects;
    // Records of this frame: sent or recorded by Update, dropped while idle.
    std::vector<uint8_t> m_pendingRecords;
};
