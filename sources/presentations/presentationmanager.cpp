/*
 * Runs a presentation as a small state machine around one loaded record. Starting one replaces the
 * record, checks it against the build number and hands a narration to the player; from then on the
 * frame update watches the player and moves the index on each time it finds the player idle. The
 * index, the state and the record are shared by these steps, so the index must be set in terms of
 * the update's next increment. Video recording runs alongside and is closed when the run ends.
 * Services are looked up at each use, and an unset one is tolerated.
 */
#include "presentations/presentationmanager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "configsettings/configmanager.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "kzframework/kzassert.h"
#include "narration/narrationplayer.h"
#include "platform/csharpcallback.h"
#include "projectfileio/projectio.h"

namespace {

constexpr int k_warningMilliseconds = 3000;

}  // namespace

PresentationManager::PresentationManager(Services services) : m_services(std::move(services)) {}

void PresentationManager::Call(CSharpCallback* callback) {
    if (callback) callback->PerformVoidCallback();
}

// On failure the result is a default record with no narrations and a minimum build of 0. It passes
// the build check, and playing then fails because there is no narration to hand over.
PresentationFile PresentationManager::ReadPresentationFile(const std::filesystem::path& path,
                                                           KZ::Location::Type location) const {
    PresentationFile record;
    const KZ::FileHandle file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_READ, location);
    if (!file.Valid() || !ReadPresentationFileRecord(file, record)) {
        Print(LogError, "Failed to open selected qvp file");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return PresentationFile();
    }
    return record;
}

// An unknown build number, 0, passes. Otherwise the build must reach the file's minimum: with a
// minimum of 130, build 130 plays and build 120 shows the warning.
bool PresentationManager::BuildMayPlay() const {
    const int build = m_services.buildNumber ? m_services.buildNumber() : 0;
    if (build == 0 || uint32_t(build) >= m_presentation.header.minBuildNumber) return true;
    if (m_services.showWarning) m_services.showWarning("Update Required", k_warningMilliseconds);
    return false;
}

// Checks the index itself, so callers may pass one that is out of range and get false, with the
// player left alone.
bool PresentationManager::PlayNarration(int index) {
    NarrationPlayer* player = m_services.narrationPlayer ? m_services.narrationPlayer() : nullptr;
    if (!player || index < 0 || index >= GetCurrentNarrationsSize()) return false;
    const PresentationFile::Narration& narration = m_presentation.narrations[size_t(index)];
    return player->PlayPresentation(narration.narrationName, narration.narrationRecording);
}

bool PresentationManager::PlayPresentation(const std::string& name, int startIndex) {
    if (m_services.showNarrationPreview) m_services.showNarrationPreview();
    PresentationLibrary* library = m_services.library ? m_services.library() : nullptr;
    const std::filesystem::path path = library ? library->GetPathFromName(name) : std::filesystem::path();
    if (path.empty()) {
        m_elapsed = 0.0f;
        Call(m_playCallback);
        return false;
    }
    // The record is loaded before the build check because that check reads the minimum from the
    // current presentation's header.
    m_presentation = ReadPresentationFile(path, KZ::Location::ProgramData);
    m_path = path;
    if (!BuildMayPlay()) return false;
    // Nothing outside the narrations reaches the player.
    if (startIndex < 0 || startIndex >= GetCurrentNarrationsSize()) {
        Print(LogError, "E: Presentation '%s' has no narration %d (it has %d). Not playing.", name.c_str(), startIndex,
              GetCurrentNarrationsSize());
        m_state = Idle;
        return false;
    }
    m_narrationIndex = startIndex;
    const bool playing = PlayNarration(startIndex);
    m_state = playing ? Playing : Idle;
    m_elapsed = 0.0f;
    Call(m_playCallback);
    return playing;
}

// Needs neither the library nor the narration preview, and does not fire the play callback. An
// empty record needs no check of its own: index 0 is then out of range and the state becomes Idle.
bool PresentationManager::PlayPresentation(const std::filesystem::path& path, KZ::Location::Type location) {
    if (!KZ::FileSystem::IsFile(path, location)) return false;
    m_presentation = ReadPresentationFile(path, location);
    m_path = path;
    if (!BuildMayPlay()) return false;
    m_narrationIndex = 0;
    const bool playing = PlayNarration(0);
    m_state = playing ? Playing : Idle;
    m_elapsed = 0.0f;
    return playing;
}

void PresentationManager::Play() {
    m_state = Playing;
    m_elapsed = 0.0f;
}

void PresentationManager::AddPlayedNarration(float seconds) {
    // A single NaN or infinity added here would stay in the sum until the clock is reset, so such
    // values are dropped, as are negative ones.
    if (m_state == Playing && std::isfinite(seconds) && seconds > 0.0f) m_elapsed += seconds;
}

void PresentationManager::EndVideo() {
    if (!m_recordingVideo) return;
    // Cleared before the service is called, so a call that comes back here finds nothing left to
    // end. Runs that were not recorded return above.
    m_recordingVideo = false;
    if (m_services.endVideo) m_services.endVideo();
}

// Keeps the loaded presentation, unlike a run that reaches its last narration, which clears it.
void PresentationManager::StopPlaying() {
    EndVideo();
    m_state = Idle;
    m_narrationIndex = 0;
    if (m_services.setSlideIndex) m_services.setSlideIndex(-1);
    Call(m_stopCallback);
}

// The elapsed time passed in is not used; progress depends on the player's state alone. With no
// player at all, each update steps one narration further until the run ends.
void PresentationManager::Update(float) {
    if (m_state != Playing) return;
    NarrationPlayer* player = m_services.narrationPlayer ? m_services.narrationPlayer() : nullptr;
    if (player && player->GetState() != NarrationPlayer::Idle) return;
    // Advances before testing the range: with three narrations, index 2 becomes 3, which ends the
    // run. A stored -1 becomes 0 and starts the first.
    ++m_narrationIndex;
    if (m_narrationIndex >= 0 && m_narrationIndex < GetCurrentNarrationsSize()) {
        // The result is not examined. If the player is still idle at the next update, the run
        // simply moves on to the following narration.
        PlayNarration(m_narrationIndex);
    } else {
        m_presentation = PresentationFile();
        m_state = Idle;
        EndVideo();
        if (m_services.setDisplayImage) m_services.setDisplayImage("");
    }
    // Comes after the index and state have changed, so the host reads the new values; it is also
    // called for the step that ends the run.
    Call(m_highlightCallback);
}

// Stores one less than the wanted index because the update increments before it plays. With five
// narrations, 3 is stored as 2 and plays narration 3; -1 is stored as 4, which becomes 5 and ends
// the run; 7 is stored as -1 and starts from the first.
void PresentationManager::SetNarrationIndex(int index) {
    const int n = GetCurrentNarrationsSize();
    if (n == 0) return;
    if (index < 0) m_narrationIndex = n - 1;
    else if (index < n) m_narrationIndex = index - 1;
    else m_narrationIndex = -1;
}

std::string PresentationManager::RecordVideo() {
    const std::string& title = m_presentation.header.title;
    // The title becomes a file name in the videos folder only as a plain name.
    if (!ProjectIO::IsPlainProjectName(title) || title.find('\\') != std::string::npos) {
        Print(LogError, "E: \"%s\" cannot name a video. No video recorded.", title.c_str());
        return {};
    }
    std::string base = title;
    // Tries "Talk", then "Talk2", "Talk3" and so on until no such video exists.
    for (int suffix = 2; KZ::FileSystem::IsFile(base + ".mp4", KZ::Location::UserVideos); ++suffix)
        base = title + std::to_string(suffix);
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    const bool stereo = mode == "Stereo for PC" || mode == "Stereo for Phone";
    // Stereo frames are square. Otherwise the resolution is the height, and multiplying before
    // dividing keeps the integer ratio: 1080 gives 1920, whereas 16 / 9 on its own would be 1.
    const glm::ivec2 size = stereo ? glm::ivec2(resolution) : glm::ivec2(resolution * 16 / 9, resolution);
    if (!m_services.startVideo || !m_services.startVideo(base, size, "Recording Presentation Video")) {
        Print(LogError, "E: The video of presentation '%s' could not be started.", title.c_str());
        return {};
    }
    // Set only once the capture has been accepted, so a refused start leaves nothing for the end
    // of the run to close.
    m_recordingVideo = true;
    return base;
}

// An unknown presentation gives an empty list without a warning, the same result as one with
// nothing missing. Without a volume library every project counts as missing. However many are
// missing, one warning is shown.
std::vector<std::string> PresentationManager::CheckProjects(const std::string& name) {
    std::vector<std::string> missing;
    PresentationLibrary* library = m_services.library ? m_services.library() : nullptr;
    const std::filesystem::path path = library ? library->GetPathFromName(name) : std::filesystem::path();
    if (path.empty()) return missing;
    const PresentationFile record = ReadPresentationFile(path, KZ::Location::ProgramData);
    VolumeLibrary* volumes = m_services.volumes ? m_services.volumes() : nullptr;
    for (const PresentationFile::NarrationProject& project : record.projects)
        if (!volumes || volumes->GetProjectByHashOrName(project.hash, project.name).name.empty())
            missing.push_back(project.name);
    if (!missing.empty() && m_services.showWarning)
        m_services.showWarning("You are missing projects \nshown in this presentation", k_warningMilliseconds);
    return missing;
}

int PresentationManager::GetPresentationDuration(const std::string& name) const {
    // A name reads a file of the presentation folder only.
    if (!ProjectIO::IsPlainProjectName(name) || name.find('\\') != std::string::npos) return 0;
    // Reads the whole file from disk on each call; one that cannot be read counts as 0 seconds.
    const PresentationFile record =
        ReadPresentationFile(std::filesystem::path("presentation") / (name + ".qvp"), KZ::Location::ProgramData);
    int64_t total = 0;
    for (const PresentationFile::Narration& narration : record.narrations) total += narration.narrationDurationSeconds;
    // The sum is kept in 64 bits and clamped here, so very large durations in a file give the
    // limit of int rather than an overflow.
    return int(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int PresentationManager::GetCurrentPlayingPresentationDuration() const {
    int64_t total = 0;
    for (const PresentationFile::Narration& narration : m_presentation.narrations)
        total += narration.narrationDurationSeconds;
    return int(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// With narrations of 30, 45 and 20 seconds, the name of the third gives 75 and an unknown name
// gives 95. Where names repeat, the first match counts.
float PresentationManager::GetElapsedPresentationTime(const std::string& narrationName) const {
    double total = 0.0;
    for (const PresentationFile::Narration& narration : m_presentation.narrations) {
        if (narration.narrationName == narrationName) break;
        total += narration.narrationDurationSeconds;
    }
    return float(total);
}
