// Recording, saving and the narrations of the library.
#include "narration/narrationplayer.h"

#include <ctime>
#include <memory>

#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "platform/csharpcallback.h"

NarrationPlayer::NarrationPlayer() = default;

NarrationPlayer::NarrationPlayer(Services services) : m_services(std::move(services)) {}

NarrationPlayer::~NarrationPlayer() = default;

void NarrationPlayer::Fail(const char* message) const { Print(LogError, "E: %s", message); }

// A callback that was never set is skipped, so callers need no null check.
void NarrationPlayer::Call(CSharpCallback* callback) {
    if (callback) callback->PerformVoidCallback();
}

// The states are sent as plain numbers: 0 when idle, 2 for playing and 3 for paused. Without a
// client nothing is sent, and the local m_state changes all the same.
void NarrationPlayer::SendNarrationState(uint8_t state) {
    if (m_services.client) m_services.client->UpdateNarrationState(state);
}

void NarrationPlayer::PerformVolumeCallback() { Call(m_volumeCallback); }

// ---- recording
// ------------------------------------------------------------------------------

void NarrationPlayer::RecordWithCountdown(const std::string& name) {
    // A value other than zero means that a countdown is already running. A second request is then
    // ignored and the first name stays.
    if (m_countdown != 0.0f) return;
    m_countdown = k_countdownSeconds;
    m_recordingName = name;
}

// Accepted only from Idle, so a stopped recording must be saved or discarded before the next one.
// It gives the client a new memory stream and then sends it the current settings, projects and
// viewer as the opening state.
bool NarrationPlayer::BeginRecording() {
    if (m_state != Idle) {
        Fail("NarrationPlayer is in wrong state for recording.");
        return false;
    }
    MultiplayerClient* client = m_services.client;
    if (!client) {
        Fail("A narration cannot be recorded without the multiplayer client.");
        return false;
    }
    // The recording name becomes the path of the stream; SaveRecording later takes the narration's
    // name from there.
    m_recording = KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), m_recordingName);
    m_supplementaryFiles.clear();
    client->Init();
    // The stream is handed over before the updates below, which are meant to be its first content.
    client->Record(m_recording);
    m_state = Recording;

    // The whole current state first, so that a replay starting from defaults
    // rebuilds it.
    const std::string image = m_services.displayImageName ? m_services.displayImageName() : std::string();
    if (!image.empty()) m_supplementaryFiles.insert(image);
    client->UpdateSupplementalImage(image, KZ::FileHandle());
    client->UpdateAvatarEmotion(static_cast<unsigned char>(ConfigManager::GetIntVariable("avatarEmotion")));
    client->UpdateUserColor(ConfigManager::GetIntVariable("avatarColorARGB"));
    const RoomFacts room = m_services.room ? m_services.room() : RoomFacts{};
    client->UpdateIsRoomOn(room.visible);
    int skybox = ConfigManager::GetIntVariable("skyboxID");
    // The exclusive or flips the bit worth 8 and does not simply set it: 5 becomes 13, and 13
    // becomes 5.
    if (room.keepScreenAndFloor) skybox ^= 8;
    client->UpdateSkyboxID(skybox);
    // Only the low byte of the menu id is sent, so 0x102 would go out as 2; without the service it
    // is 0.
    client->UpdateNarrationMenuState(m_services.currentMenuId ? uint16_t(m_services.currentMenuId() & 0xFF) : 0);
    client->UpdateRoomBrightnessValue(ConfigManager::GetFloatVariable("roomBrightness"));
    client->UpdateAutoBrightness(ConfigManager::GetBoolVariable("useAutoRoomBrightness"));
    client->UpdateConferenceTableID(static_cast<unsigned char>(room.tableMode));
    client->UpdateChairCount(static_cast<unsigned char>(room.chairCount));
    client->UpdateUserAvatarInfo(ConfigManager::GetStringVariable("avatarGlbURL"),
                                 static_cast<unsigned char>(ConfigManager::GetIntVariable("avatarGlbVersion")), true);
    client->UpdateMeshCutDistance(ConfigManager::GetFloatVariable("surfaceCutOffset"));
    client->UpdateCutMeshes(ConfigManager::GetBoolVariable("cutMesh"));
    // With no seeding service, or when seeding returns false, "\n" is sent as the opened project.
    // StopPlaying compares it as equal to an empty name.
    if (!(m_services.seedProjects && m_services.seedProjects(*client))) client->UpdateOpenedProject("\n");
    // Without a viewer service the recording starts at the origin, looking along negative z.
    const std::pair<glm::vec3, glm::vec3> viewer =
        m_services.viewer ? m_services.viewer() : std::make_pair(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    client->UpdateNarrationViewerPosition(viewer.first);
    client->UpdateNarrationViewerLookDirection(viewer.second);

    if (m_services.takeSnapshot) {
        // The lambda holds this, so the player must still exist when the picture arrives.
        // m_preview is replaced only by a valid picture that was also serialised; otherwise it
        // stays as it was.
        m_services.takeSnapshot(glm::ivec2(k_previewWidth, k_previewHeight), [this](Raster picture) {
            if (!picture.Valid()) return;
            KZ::FileHandle preview(std::make_shared<KZ::MemoryFileAppenable>(), "");
            if (KZ::Write(preview, picture.MirrorY())) m_preview = preview;
        });
    }
    m_hideInterfacesFrames = 2;
    return true;
}

// Ends the client's session and moves to RecordingStopped. In that state Play and BeginRecording
// refuse to run, which protects the unsaved stream until SaveRecording or DiscardRecording.
bool NarrationPlayer::StopRecording() {
    if (m_state != Recording) {
        Fail("NarrationPlayer is in wrong state to stop recording.");
        return false;
    }
    MultiplayerClient* client = m_services.client;
    m_recordedProjects.clear();
    if (client) {
        // The project names and the time are fetched before Disconnect and Deinit end the session
        // they describe. The cast drops fractions, so 12.9 seconds are kept as 12.
        for (const std::string& name : client->GetRecordedProjects()) m_recordedProjects.push_back(name);
        m_recordedDuration = int(client->GetTime());
        client->Disconnect();
        client->Deinit();
    }
    if (m_services.showNotification) m_services.showNotification("Select \"Save\" or \"Delete\"", 2000);
    m_state = RecordingStopped;
    return true;
}

bool NarrationPlayer::SaveRecording() {
    // Outside `RecordingStopped` there is no finished recording: saving then
    // would write a stream that is still growing, or none.
    if (m_state != RecordingStopped) {
        Fail("NarrationPlayer has no stopped recording to save.");
        return false;
    }
    if (!m_services.createNarrationFile) {
        Fail("No narration library to save the recording in.");
        return false;
    }
    const int build = m_services.buildNumber ? m_services.buildNumber() : 0;
    const std::vector<std::string> files(m_supplementaryFiles.begin(), m_supplementaryFiles.end());
    KZ::FileHandle preview = m_preview.Valid() ? m_preview : KZ::FileHandle();
    // The name is read from m_recording's path, so this call must come before the handle is reset
    // below. An empty returned path means failure.
    const std::filesystem::path saved = m_services.createNarrationFile(
        build, GetCurrentRecordingName(), m_recording, m_recordedDuration, m_recordedProjects, files, preview);
    if (saved.empty()) {
        // Kept: the user may still save under another name or delete it.
        Fail(
            "The recording could not be saved; it is kept until it is saved or "
            "deleted.");
        return false;
    }
    // The handles are released only after a successful save. Going back to Idle is what lets the
    // next recording or playback start.
    m_recording = KZ::FileHandle();
    m_preview = KZ::FileHandle();
    m_state = Idle;
    m_menusDirty = {true, true};
    SendNarrationState(0);
    return true;
}

// Drops the stream and its preview without writing them and returns to Idle, so Play and
// BeginRecording are accepted again.
void NarrationPlayer::DiscardRecording() {
    m_recording = KZ::FileHandle();
    m_preview = KZ::FileHandle();
    m_state = Idle;
    SendNarrationState(0);
}

void NarrationPlayer::RequireSupplementalFile(const std::string& path) {
    // BeginRecording clears this collection, so a file named before the recording starts is not
    // listed in the saved narration.
    if (!path.empty()) m_supplementaryFiles.insert(path);
}

std::string NarrationPlayer::GetTimeStampFilename() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[100] = {};
    // The text runs from year to second with leading zeros, so the names sort by time, and it has
    // no colons or slashes that would trouble a file name. Two calls within one second give the
    // same name.
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

std::string NarrationPlayer::GetCurrentRecordingName() const { return m_recording.GetPath().string(); }

// ---- narrations of the library
// -------------------------------------------------------------

NarrationFile NarrationPlayer::ReadNarrationFile(const std::string& name) {
    // A new NarrationFile already has a valid, empty recording, so the handle is cleared on
    // purpose: Play recognises a failed read by the invalid recording.
    NarrationFile empty;
    empty.narration.recording = KZ::FileHandle();
    const std::string fileName = name + ".qvn";
    const std::filesystem::path path =
        m_services.libraryPathOf ? m_services.libraryPathOf(fileName) : std::filesystem::path();
    if (path.empty()) {
        Print(LogError, "E: Narration Library does not contain file '%s'", fileName.c_str());
        return empty;
    }
    KZ::FileHandle file =
        KZ::OpenDiskFile(KZ::FileSystem::GetAbsolutePath(path, KZ::Location::ProgramData), KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        Fail("Failed to open selected qvn file");
        return empty;
    }
    NarrationFile record;
    if (!ReadNarrationFileRecord(file, record)) return empty;
    record.narration.recording.Seek(0);
    return record;
}

std::vector<std::string> NarrationPlayer::GetRecordingNames() const {
    std::vector<std::string> names;
    if (m_services.libraryFiles)
        for (const std::filesystem::path& file : m_services.libraryFiles()) names.push_back(file.stem().string());
    return names;
}

// Reads the whole narration, recording included, for this one number. A narration that cannot be
// read gives 0, and the two list queries below return an empty list.
int NarrationPlayer::GetRecordingDurationSeconds(const std::string& name) {
    return ReadNarrationFile(name).narration.narrationDurationSeconds;
}

std::vector<std::string> NarrationPlayer::GetRecordingRequiredProjects(const std::string& name) {
    return ReadNarrationFile(name).projectNames;
}

std::vector<std::string> NarrationPlayer::GetRecordingRequiredSupplementalFiles(const std::string& name) {
    return ReadNarrationFile(name).supplementaryFilePaths;
}

// Counts the bytes WriteStringList produces: 4 for the count, then 4 plus the length for each
// string. The list "ab", "c" takes 4 + 6 + 5 = 15, and an empty list 4.
uint64_t NarrationPlayer::GetSerializedSize(const std::vector<std::string>& list) {
    uint64_t size = 4;
    for (const std::string& text : list) size += 4 + text.size();
    return size;
}

// One string with its length prefix, so "ab" gives 6.
uint32_t NarrationPlayer::GetSerializedSize(const std::string& text) { return uint32_t(4 + text.size()); }
