#pragma once
// Records and replays narrations. Recording puts the multiplayer client into
// its recording mode, which writes every posted update as a frame of the
// recording stream; the player seeds the stream with the whole current state,
// keeps the voice and a preview and saves the result in the narration library.
// Replay feeds the frames back through the state processors (or, in a session,
// to the other participants) as the elapsed time reaches them, and can pause,
// speed up, trim, redub the voice and end a video captured of it. Frame thread
// only.
//
// The player sits below the menus, the capture manager, the projects and the
// head-up display: what it needs of them reaches it through `Services`, which
// the session fills. A service left empty is skipped.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "narration/narrationfile.h"
#include "projectfileio/dbaccessor.h"

namespace StateSync {
class WorldState;
}
class CSharpCallback;
class MultiplayerClient;
class Raster;

class NarrationPlayer {
public:
    enum State : int { Idle = 0, Recording = 1, Playing = 2, Paused = 3, RecordingStopped = 4 };

    // The room as a recording's seed needs it.
    struct RoomFacts {
        bool visible = true;
        bool keepScreenAndFloor = false;
        int tableMode = 0;
        int chairCount = 0;
    };

    struct Services {
        // The session's client and shared state (not owned).
        MultiplayerClient* client = nullptr;
        StateSync::WorldState* worldState = nullptr;
        std::function<int()> buildNumber;

        // The narration library.
        std::function<std::vector<std::filesystem::path>()> libraryFiles;
        // The library path of "<name>.qvn", or empty when the library does not hold
        // it.
        std::function<std::filesystem::path(const std::string&)> libraryPathOf;
        // The new narration's library path, or empty when it was not saved.
        std::function<std::filesystem::path(int, const std::string&, const KZ::FileHandle&, int,
                                            const std::vector<std::string>&, const std::vector<std::string>&,
                                            const KZ::FileHandle&)>
            createNarrationFile;
        std::function<bool(const NarrationFile&, const std::string&)> updateNarrationFile;

        // Head-up display.
        std::function<void(const std::string&, int)> showNotification;
        std::function<void(float)> drawFadeOverlay;

        // Menus.
        std::function<void(uint16_t)> showRemoteMenuState;
        std::function<uint16_t()> currentMenuId;
        std::function<size_t()> menuStateCount;
        std::function<void()> popMenuState;
        // Hand: 1 right, 0 left.
        std::function<void(int, const std::string&)> selectTool;

        // Supplemental slides.
        std::function<std::string()> displayImageName;
        std::function<void(const std::string&)> setDisplayImage;
        std::function<void(int)> setSlideIndex;

        // Presentations: state (1 playing); a narration of it ended after these seconds.
        std::function<int()> presentationState;
        std::function<void(float)> addPresentationSeconds;

        // Key frames and capture.
        std::function<bool()> isCapturing;
        // Ends the video being captured at its next step.
        std::function<void()> endVideo;
        // Installs a snapshot receiver of that size without alpha that hands its
        // picture on.
        std::function<void(glm::ivec2, std::function<void(Raster)>)> takeSnapshot;
        // Stops key-frame playback, installs the video receiver for `fileName` (no
        // extension, below the videos folder) with that size and asks the capture
        // to start. False when the video could not be set up.
        std::function<bool(const std::string&, glm::ivec2)> startVideo;

        // Scene.
        std::function<RoomFacts()> room;
        // Sends the open and attached projects' state to the client; false without
        // a project.
        std::function<bool(MultiplayerClient&)> seedProjects;
        std::function<void()> closeProjects;
        // The viewer as a recording's seed: position and look direction.
        std::function<std::pair<glm::vec3, glm::vec3>()> viewer;
        std::function<glm::vec3()> cameraDirection;
        // Moves the local view to stand at a position looking in a direction.
        std::function<void(const glm::vec3&, const glm::vec3&)> placeViewer;
        std::function<void(const glm::vec3&)> setDronePosition;
        std::function<void(bool)> setDroneEnabled;
        // The open and attached project names; empty without one.
        std::function<std::string()> openedProjectName;
        std::function<std::string()> attachedProjectName;
    };

    static constexpr float k_countdownSeconds = 3.0f;
    static constexpr int k_audioBlockBytes = 2708;
    static constexpr int k_audioFrameBytes = 2728;
    static constexpr int k_previewWidth = 160;
    static constexpr int k_previewHeight = 90;

    NarrationPlayer();
    explicit NarrationPlayer(Services services);
    ~NarrationPlayer();
    NarrationPlayer(const NarrationPlayer&) = delete;
    NarrationPlayer& operator=(const NarrationPlayer&) = delete;

    // ---- recording
    // -------------------------------------------------------------------------
    // Starts a three-second countdown for a recording of that name; nothing while
    // one runs.
    void RecordWithCountdown(const std::string& name);
    bool BeginRecording();
    bool StopRecording();
    // Only in `RecordingStopped`; false (and the recording kept) when refused or
    // not saved.
    bool SaveRecording();
    void DiscardRecording();
    void RequireSupplementalFile(const std::string& path);
    static std::string GetTimeStampFilename();
    std::string GetCurrentRecordingName() const;
    float GetCountdown() const { return m_countdown; }

    // ---- playback
    // --------------------------------------------------------------------------
    bool Play(const std::string& name);
    // A narration of a presentation: the scene fades out, the projects close and it fades
    // in again while the recording replays. The speed factor stays as it was.
    bool PlayPresentation(const std::string& narrationName, const KZ::FileHandle& narrationRecording);
    bool RestoreState(const std::string& name);
    bool PausePlaying();
    bool ResumePlaying();
    bool StopPlaying();
    bool TrimRemaining();
    void SetNextTimeMultiplier(float factor);
    float GetNextTimeMultiplier() const { return m_speed; }
    void SetFastForwardPressed(bool pressed) { m_fastForward = pressed; }
    void SetIsPlayingAll(bool all) { m_playAll = all; }
    bool GetIsPlayingAll() const { return m_playAll; }
    double GetElapsedSeconds() const { return m_elapsed; }
    // Position over size of the recording; 0 without one or for an empty one.
    float GetPlaybackPercentage() const;
    const std::string& GetPlayingNarrationName() const { return m_playingName; }
    int GetState() const { return m_state; }
    bool InterfacesShouldHide() const { return m_state == Recording && m_hideInterfacesFrames > 0; }
    bool GetIsRestoringState() const { return m_restoring; }
    void SetIsRestoringState(bool restoring) { m_restoring = restoring; }
    bool GetIsThirdPerson() const { return m_thirdPerson; }
    bool GetHasAppliedViewerPosition() const { return m_hasAppliedViewerPosition; }
    glm::vec3 GetLastViewerPosition() const { return m_lastViewerPosition; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(bool first, bool second) { m_menusDirty = {first, second}; }
    std::pair<bool, bool> GetHidePrompt() const { return m_hidePrompt; }
    void SetHidePrompt(bool first, bool second) { m_hidePrompt = {first, second}; }
    std::pair<bool, bool> GetShouldUpdateVolumeSlider() const { return m_volumeSlider; }
    void SetShouldUpdateVolumeSlider(bool first, bool second) { m_volumeSlider = {first, second}; }

    // ---- redubbing
    // -------------------------------------------------------------------------
    void SetIsRedubbingAudio(bool redubbing);
    bool GetIsRedubbingAudio() const { return m_redubbing; }
    void UpdateAudioBuffer(const void* samples, int byteCount, double time);
    // Applies one replayed frame and copies all but its voice into the redub
    // file, then appends the newest microphone block as an audio frame at time
    // `t`.
    void RedubAudioBuffer(const KZ::FileHandle& payload, const KZ::FileHandle& redub, double t, int32_t length);

    // ---- video
    // -----------------------------------------------------------------------------
    // Sets up a video of the playing narration; the base name (without ".mp4") it
    // writes, or empty when it could not. The video ends when the replay ends, whatever
    // ends it: the last frame, a stop, damaged data or an empty recording.
    std::string RecordVideo();
    // Replays stopped by damaged data since the player was made.
    int GetFailedReplayCount() const { return m_failedReplays; }

    // ---- narrations of the library
    // ----------------------------------------------------------- An empty record
    // (no valid recording) when the library lacks it or it cannot be read.
    NarrationFile ReadNarrationFile(const std::string& name);
    std::vector<std::string> GetRecordingNames() const;
    int GetRecordingDurationSeconds(const std::string& name);
    std::vector<std::string> GetRecordingRequiredProjects(const std::string& name);
    std::vector<std::string> GetRecordingRequiredSupplementalFiles(const std::string& name);
    static uint64_t GetSerializedSize(const std::vector<std::string>& list);
    static uint32_t GetSerializedSize(const std::string& text);

    // ---- host plumbing
    // -----------------------------------------------------------------------
    void SetNarrationPlayCallback(CSharpCallback* callback) { m_playCallback = callback; }
    void SetNarrationPlayingCallback(CSharpCallback* callback) { m_playingCallback = callback; }
    void SetNarrationStopCallback(CSharpCallback* callback) { m_stopCallback = callback; }
    void SetVolumeCallback(CSharpCallback* callback) { m_volumeCallback = callback; }
    void PerformVolumeCallback();
    void InjectDB(const ProjectIO::DBAccessor& accessor) { m_dbAccessor = accessor; }
    const ProjectIO::DBAccessor& GetCurrentDBAccessor() const { return m_dbAccessor; }
    const KZ::FileHandle& GetRecording() const { return m_recording; }
    const KZ::FileHandle& GetPreview() const { return m_preview; }

    // The replay step: countdown, session mirroring, replay, viewer placement,
    // spin.
    void Update(float seconds);

private:
    // The clock of a playing narration, with its fades; false when a fade-out
    // holds the step. A stalled frame (over half a second) counts as none, also
    // for the spin after it.
    bool Advance(float& d);
    // Ends the step early when it returns false.
    bool ReplayDueFrames();
    // Reads the next frame's payload into the frame buffer; false (replay
    // stopped) for a length the recording cannot hold.
    bool ReadFramePayload(int32_t& length);
    // Whether the frame in the frame buffer is a voice block.
    bool CarriesVoice(int32_t length) const;
    void ApplyPayload(const KZ::FileHandle& payload);
    void SendPayload(const KZ::FileHandle& payload, int32_t length);
    void PlaceViewer();
    void EndOfNarration();
    void Spin(float seconds);
    void SendNarrationState(uint8_t state);
    void Fail(const char* message) const;
    // Stops a replay that cannot go on.
    void StopOnDamage();
    static void Call(CSharpCallback* callback);

    Services m_services;
    int m_state = Idle;
    ProjectIO::DBAccessor m_dbAccessor;
    KZ::FileHandle m_recording;
    float m_speed = 1.0f;
    std::pair<bool, bool> m_menusDirty{false, false};
    std::pair<bool, bool> m_hidePrompt{false, false};
    std::pair<bool, bool> m_volumeSlider{false, false};
    bool m_playAll = false;
    bool m_redubbing = false;
    std::string m_playingName;
    std::string m_recordingName;
    KZ::FileHandle m_redubFile;
    std::set<std::string> m_supplementaryFiles;
    std::vector<uint8_t> m_audioBlock = std::vector<uint8_t>(k_audioBlockBytes);
    double m_audioTime = -1.0;
    bool m_newAudio = false;
    std::vector<uint8_t> m_frameBuffer;
    double m_elapsed = 0.0;
    float m_fadeOut = 0.0f;
    float m_fadeIn = 0.0f;
    float m_countdown = 0.0f;
    NarrationFile m_narrationFile;
    int m_lastClientState = -1;
    int m_recordedDuration = 0;
    std::vector<std::string> m_recordedProjects;
    bool m_hasAppliedViewerPosition = false;
    bool m_thirdPerson = false;
    glm::vec3 m_lastViewerPosition{0.0f};
    CSharpCallback* m_playCallback = nullptr;
    CSharpCallback* m_playingCallback = nullptr;
    CSharpCallback* m_stopCallback = nullptr;
    CSharpCallback* m_volumeCallback = nullptr;
    bool m_fastForward = false;
    bool m_restoring = false;
    KZ::FileHandle m_preview;
    int m_hideInterfacesFrames = 0;
    // A video of this player's replay is being captured.
    bool m_recordingVideo = false;
    int m_failedReplays = 0;
};
