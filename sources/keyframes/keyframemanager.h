#pragma once
// The key-frame animations of the session: one timeline in milliseconds, track 0 (the camera
// path of the introduction) and track 1 (the user's world-state key frames, stored with the
// project), playback that advances the time every frame and starts again at the end, editing
// (jump, drag, delete), preparing the renderer for capturing an animation, and the pivot
// handle that sets the axis key frames spin the project about. Frame thread only.
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "keyframes/itrack.h"
#include "keyframes/keyframeservices.h"
#include "keyframes/worldstatetrack.h"
#include "projects/projectsession.h"

class InteractiveSphere;
class ROIManager;
namespace KZ {
class Texture;
}

class KeyFrameManager : public KeyFrameClock {
public:
    static constexpr int k_defaultTotalTime = 10000;

    explicit KeyFrameManager(KeyFrameServices services);
    ~KeyFrameManager() override;
    KeyFrameManager(const KeyFrameManager&) = delete;
    KeyFrameManager& operator=(const KeyFrameManager&) = delete;

    void InjectDB(ProjectIO::DBAccessor database);
    // Track 0 or 1; null for any other index.
    std::shared_ptr<ITrack> GetKeyFrameTrack(int index) const;
    // The manager's own pointer of track 0 or 1, which lives as long as the manager (a handle
    // a host may hold without owning it); null for any other index.
    const std::shared_ptr<ITrack>* GetKeyFrameTrackSlot(int index) const;

    int GetTime() override { return m_time; }
    // A negative time is ignored. Applies the tracks when asked, loads the volume frames of
    // the time and takes the region of interest from the world state.
    void SetTime(int time, bool apply) override;
    int GetLastTime() const { return m_previousTime; }
    int GetTotalTime() const { return m_totalTime; }
    int GetEndTime() override;
    std::pair<int, int> GetKeyFrameTime(int index);
    void JumpTimeToKeyFrame(int index, bool forward);
    // Drags the key frame under the cursor, and every one after it, by the same amount.
    void SetTimeAndMoveKeyFrame(int index, int newTime);
    void DeleteCurrentKeyFrame(int index);
    void DeleteAllKeyFrames();
    void StoreWorldStateKeyFrame() override;
    void ResetUserKeyFrames();

    bool GetPlayKeyFrameSequence() override { return m_playKeyFrames; }
    // Stopping leaves the time on a multiple of 100 ms.
    void SetPlayKeyFrameSequence(bool play);
    bool GetPlayIntroSequence() override { return m_playIntro; }
    void SetPlayIntroSequence(bool play);
    bool GetShouldStartCapture() const { return m_shouldStartCapture; }
    void SetShouldStartCapture(bool start) { m_shouldStartCapture = start; }
    bool GetIsCapturing() override { return m_flags.isCapturing; }
    void SetIsCapturing(bool capturing);
    void SaveStrideAndFoveation(VoxelProject* project);
    bool GetShowIndicators() const { return m_showIndicators; }
    void SetShowIndicators(bool show) { m_showIndicators = show; }
    bool GetUsePrevCamera() const { return m_flags.usePreviousCamera; }
    void SetUsePrevCamera(bool use) { m_flags.usePreviousCamera = use; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(bool first, bool second) override;
    void SetShowRotationHandle(bool show);
    bool GetShowRotationHandle() const { return m_showRotationHandle; }
    // The pivot handle's axis in the current project's space; zero without a project.
    glm::vec3 GetRotationDirection() const;
    void ResetCameraTransformation();
    void Update(float seconds) override;

    // The grabbable pivot sphere (registered in the object scene).
    const std::shared_ptr<InteractiveSphere>& GetPivotSphere() const { return m_pivot; }

private:
    void UpdateTotalTime();
    void ApplyTracks(int time);
    void LoadVolumeFrames();
    void SyncRegionOfInterest();
    void RestoreStrideAndFoveation(VoxelProject* project);
    void TruncateTime() { m_time -= m_time % 100; }
    void Advance(float seconds);
    void UpdatePivotHandle();
    void DrawPivotHandle(const glm::vec3& axis);
    ROIManager* CurrentRoiManager() const;

    KeyFrameServices m_services;
    ProjectIO::DBAccessor m_database;
    KeyFrameFlags m_flags;
    std::vector<std::shared_ptr<ITrack>> m_tracks;
    bool m_playIntro = false;
    bool m_playKeyFrames = false;
    bool m_shouldStartCapture = false;
    bool m_showIndicators = true;
    int m_time = 0;
    int m_previousTime = 0;
    int m_totalTime = k_defaultTotalTime;
    float m_remainder = 0.0f;
    // Primary and attached project: the stride and foveation saved at the start of a capture.
    struct SavedRendering {
        float stride = -1.0f;
        bool foveated = false;
        bool hasFoveation = false;
    };
    std::array<SavedRendering, 2> m_saved;
    std::pair<bool, bool> m_menusDirty{false, false};
    std::shared_ptr<InteractiveSphere> m_pivot;
    std::shared_ptr<KZ::Texture> m_pivotLabel;
    glm::ivec2 m_pivotLabelExtent{0};
    bool m_showRotationHandle = false;
    bool m_wasHeld = false;
};
