#pragma once
// Plays presentations: reads a ".qvp" file, checks that this build may play it, hands its
// narrations one after another to the narration player and keeps the seconds of those that
// have ended, tells the host when it starts, stops and moves on, checks that the projects it
// needs are in the volume library and records it as a video. Frame thread only.
//
// What lies above it (the podium and its preview, the head-up display, key frames and video
// capture, the slides on the room's display) reaches it through `Services`, which the session
// fills; a service left empty is skipped.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "presentationfile/presentationfile.h"

class CSharpCallback;
class NarrationPlayer;
class PresentationLibrary;
class VolumeLibrary;

class PresentationManager {
public:
    enum State : int { Idle = 0, Playing = 1 };

    struct Services {
        std::function<NarrationPlayer*()> narrationPlayer;
        std::function<PresentationLibrary*()> library;
        std::function<VolumeLibrary*()> volumes;
        // 0 when the host set none.
        std::function<int()> buildNumber;
        // A head-up warning: text and milliseconds.
        std::function<void(const std::string&, int)> showWarning;
        // The podium in narration mode with its narration preview current, and that preview
        // asked to rebuild at its next update.
        std::function<void()> showNarrationPreview;
        // Slides on the room's display.
        std::function<void(int)> setSlideIndex;
        std::function<void(const std::string&)> setDisplayImage;
        // Key frames and capture.
        std::function<bool()> isCapturing;
        // Ends the video being captured at its next step.
        std::function<void()> endVideo;
        // Stops key-frame playback, installs the video receiver for `fileName` (no extension,
        // below the videos folder) with that size, asks the capture to start and shows the
        // progress bar with the title. False when the video could not be set up.
        std::function<bool(const std::string&, glm::ivec2, const std::string&)> startVideo;
    };

    PresentationManager() = default;
    explicit PresentationManager(Services services);

    // The record of a file; an empty one (logged) when it cannot be opened or read.
    PresentationFile ReadPresentationFile(const std::filesystem::path& path,
                                          KZ::Location::Type location = KZ::Location::Resources) const;
    // Plays the library's presentation of that name from a narration on.
    bool PlayPresentation(const std::string& name, int startIndex = 0);
    bool PlayPresentation(const char* name, int startIndex = 0) { return PlayPresentation(std::string(name), startIndex); }
    // Plays a presentation file (below the working folder, or the named location) from its
    // first narration.
    bool PlayPresentation(const std::filesystem::path& path, KZ::Location::Type location = KZ::Location::WorkingDir);
    void StopPlaying();
    // Starts the next narration when the previous one has ended; ends the run after the last.
    void Update(float seconds);
    // Records the current presentation into "<title>.mp4" (Talk2.mp4 ... when taken) in the
    // videos folder; the name without extension, or empty when it could not start. The video
    // ends when the run ends: after the last narration or by StopPlaying.
    std::string RecordVideo();
    // The names of the presentation's projects the volume library does not hold.
    std::vector<std::string> CheckProjects(const std::string& name);

    int GetPresentationDuration(const std::string& name) const;
    int GetCurrentPlayingPresentationDuration() const;
    // The seconds of the narrations before the first of that name; the whole duration when
    // none has the name.
    float GetElapsedPresentationTime(const std::string& narrationName) const;
    int GetCurrentNarrationsSize() const { return int(m_presentation.narrations.size()); }
    int GetNarrationIndex() const { return m_narrationIndex; }
    // Where the next step goes on: an index of the narrations plays that one, a negative one
    // ends the run, any other starts from the first.
    void SetNarrationIndex(int index);
    float GetElapsedSeconds() const { return m_elapsed; }
    void SetElapsedSeconds(float seconds) { m_elapsed = seconds; }
    // One narration of the playing presentation ended after `seconds`.
    void AddPlayedNarration(float seconds);
    int GetState() const { return m_state; }
    // A run with the state and clock alone (no file), as capture sees one.
    void Play();
    PresentationFile GetCurrentPresentation() const { return m_presentation; }
    // The projects the current presentation shows, with their hashes.
    const std::vector<PresentationFile::NarrationProject>& GetCurrentProjects() const {
        return m_presentation.projects;
    }
    std::filesystem::path GetCurrentPresentationFilePath() const { return m_path; }

    void SetPlayPresentationCallback(CSharpCallback* callback) { m_playCallback = callback; }
    void SetStopPresentationCallback(CSharpCallback* callback) { m_stopCallback = callback; }
    void SetUpdateHighlightedNarrationCallback(CSharpCallback* callback) { m_highlightCallback = callback; }

private:
    // False (with the warning) when this build is older than the file asks.
    bool BuildMayPlay() const;
    // Hands a narration of the current presentation to the player.
    bool PlayNarration(int index);
    void EndVideo();
    static void Call(CSharpCallback* callback);

    Services m_services;
    PresentationFile m_presentation;
    std::filesystem::path m_path;
    int m_narrationIndex = 0;
    float m_elapsed = 0.0f;
    int m_state = Idle;
    // A video of this run is being captured.
    bool m_recordingVideo = false;
    CSharpCallback* m_highlightCallback = nullptr;
    CSharpCallback* m_playCallback = nullptr;
    CSharpCallback* m_stopCallback = nullptr;
};
