// Playback, pausing, trimming, redubbing and the video of a narration.
#include <cmath>
#include <cstring>
#include <memory>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "platform/csharpcallback.h"
#include "projectfileio/projectio.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

namespace {

// The name travels as the file's path, which is where GetCurrentRecordingName reads it back.
KZ::FileHandle NewNamedMemoryFile(const std::string& name) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), name);
}

}  // namespace

// Starts from Idle or from Paused; from Paused the named narration begins anew at its first byte.
bool NarrationPlayer::Play(const std::string& name) {
    if (m_state == Recording || m_state == Playing) {
        Fail("NarrationPlayer is in wrong state for playing.");
        return false;
    }
    // Playing now would replace the stopped recording before the user chose to
    // keep it.
    if (m_state == RecordingStopped) {
        Fail(
            "NarrationPlayer holds a recording that is neither saved nor deleted. "
            "Not playing.");
        return false;
    }
    // The file is read before any playback member changes, so a missing or damaged narration
    // leaves the current recording and state alone.
    NarrationFile file = ReadNarrationFile(name);
    if (!file.narration.recording.Valid()) {
        Print(LogError, "E: Recording named '%s' not found. Not playing.", name.c_str());
        return false;
    }
    m_narrationFile = file;
    m_recording = file.narration.recording;
    m_recording.Seek(0);
    m_playingName = name;
    // Pops menus until three are left, or one if fewer than three were open: 5 goes to 4 and 3,
    // while 2 goes to 1. A pop that does not change the count ends the loop, which would otherwise
    // run forever.
    if (m_services.menuStateCount && m_services.popMenuState)
        for (size_t n = m_services.menuStateCount(); n != 3 && n > 1; n = m_services.menuStateCount()) {
            m_services.popMenuState();
            if (m_services.menuStateCount() == n) break;
        }
    MultiplayerClient* client = m_services.client;
    if (client) client->SetIsNarrationPlaying(true);
    m_elapsed = 0.0;
    m_speed = 1.0f;
    m_state = Playing;
    SendNarrationState(2);
    // In a session the replay goes to the others; alone it rebuilds the state
    // from defaults.
    if (!(client && client->GetState() == MultiplayerClient::Connected) && m_services.worldState)
        m_services.worldState->Reset();
    m_hasAppliedViewerPosition = false;
    m_lastViewerPosition = glm::vec3(0.0f);
    Call(m_playCallback);
    return true;
}

// Follows the same state rules as Play but takes the stream from the caller instead of the
// library. It leaves the menus, m_narrationFile and m_speed as they are, sets the fade values and
// does not call m_playCallback.
bool NarrationPlayer::PlayPresentation(const std::string& narrationName, const KZ::FileHandle& narrationRecording) {
    if (m_state == Recording || m_state == Playing) {
        Fail("NarrationPlayer is in wrong state for playing.");
        return false;
    }
    if (m_state == RecordingStopped) {
        Fail("NarrationPlayer holds a recording that is neither saved nor deleted. Not playing.");
        return false;
    }
    if (!narrationRecording.Valid()) {
        Print(LogError, "E: Recording named '%s' not found. Not playing.", narrationName.c_str());
        return false;
    }
    m_recording = narrationRecording;
    m_recording.Seek(0);
    m_playingName = narrationName;
    m_fadeOut = 2.0f;
    m_fadeIn = 0.0f;
    MultiplayerClient* client = m_services.client;
    if (client) client->SetIsNarrationPlaying(true);
    m_elapsed = 0.0;
    m_state = Playing;
    SendNarrationState(2);
    if (!(client && client->GetState() == MultiplayerClient::Connected) && m_services.worldState)
        m_services.worldState->Reset();
    m_hasAppliedViewerPosition = false;
    m_lastViewerPosition = glm::vec3(0.0f);
    return true;
}

bool NarrationPlayer::RestoreState(const std::string& name) {
    // Set before Play so that StopPlaying takes its restoring branch. The flag outlasts a single
    // stop: it is cleared there only once the open and attached projects match the recorded ones.
    m_restoring = true;
    return Play(name);
}

bool NarrationPlayer::PausePlaying() {
    if (m_state != Playing) {
        Fail("Must be playing to pause. Not pausing.");
        return false;
    }
    // Neither m_elapsed nor the recording's position is touched, so ResumePlaying only has to
    // switch the state back. The position also tells TrimRemaining where to cut.
    m_state = Paused;
    SendNarrationState(3);
    return true;
}

bool NarrationPlayer::ResumePlaying() {
    if (m_state != Paused) {
        Fail("Must be paused to resume. Not resuming.");
        return false;
    }
    m_state = Playing;
    SendNarrationState(2);
    return true;
}

bool NarrationPlayer::StopPlaying() {
    // The menu state is reset before the state check, so this happens even when the call is then
    // refused.
    if (m_services.showRemoteMenuState) m_services.showRemoteMenuState(0);
    MultiplayerClient* client = m_services.client;
    if (client) client->UpdateNarrationMenuState(0);
    if (m_state != Playing && m_state != Paused) {
        Fail("NarrationPlayer is in wrong state to stop playing.");
        return false;
    }
    // This has to come before the members are cleared below, because the update needs
    // m_playingName and the header and lists in m_narrationFile. A failed write is only reported;
    // stopping goes on.
    if (m_redubbing) {
        m_redubFile.Seek(0);
        NarrationFile record = m_narrationFile;
        record.narration.recording = m_redubFile;
        if (m_services.updateNarrationFile && m_services.updateNarrationFile(record, m_playingName)) {
            m_recording = m_redubFile;
            m_narrationFile = record;
        } else {
            Fail(
                "The redubbed narration could not be written; the narration keeps "
                "its old voice.");
        }
        m_redubbing = false;
    }
    // The video of the replay ends with it, however it ended: nothing else would end it.
    if (m_recordingVideo) {
        m_recordingVideo = false;
        if (m_services.endVideo) m_services.endVideo();
        if (m_services.setDisplayImage) m_services.setDisplayImage("");
    }
    m_playingName.clear();
    m_fadeOut = 0.0f;
    m_fadeIn = 0.0f;
    // Assigning a fresh record and an invalid handle lets go of the stream, so
    // GetPlaybackPercentage returns 0 from here on.
    m_narrationFile = NarrationFile();
    m_recording = KZ::FileHandle();
    m_playAll = false;
    m_hasAppliedViewerPosition = false;
    m_thirdPerson = false;
    m_state = Idle;
    SendNarrationState(0);
    if (client) {
        client->SetIsNarrationPlaying(false);
        client->UpdateUserAvatarInfo("", 0, true);
    }
    if (!m_restoring) {
        // After an ordinary stop the slide index goes back to -1, except while the presentation
        // state is 1.
        const bool presenting = m_services.presentationState && m_services.presentationState() == 1;
        if (!presenting && m_services.setSlideIndex) m_services.setSlideIndex(-1);
    } else if (StateSync::WorldState* world = m_services.worldState) {
        std::string opened, attached;
        // Sections 0 and 1 of the world state hold the names of the opened and the attached
        // project as the replay left them.
        world->GetSections().Read(0, opened);
        world->GetSections().Read(1, attached);
        if (m_services.setDisplayImage) m_services.setDisplayImage("supplemental/" + world->GetSupplementalName());
        auto matches = [](const std::string& recorded, const std::string& current) {
            // A recorded "\n" stands for no project, as BeginRecording sends it when nothing was
            // seeded, so it matches an empty current name.
            return recorded == current || (recorded == "\n" && current.empty());
        };
        const std::string openNow = m_services.openedProjectName ? m_services.openedProjectName() : std::string();
        const std::string attachedNow =
            m_services.attachedProjectName ? m_services.attachedProjectName() : std::string();
        if (matches(opened, openNow) && matches(attached, attachedNow)) m_restoring = false;
    }
    // Called last, so the callback finds the player already Idle with its playback members
    // cleared.
    Call(m_stopCallback);
    return true;
}

// Cuts the narration at the pause point. Paused with the recording at byte 400 of 1000 and
// m_elapsed at 12.9, it stores the first 400 bytes and a duration of 12 seconds, then stops the
// playback.
bool NarrationPlayer::TrimRemaining() {
    if (m_state != Paused) {
        Fail("Must be paused to trim narration. Not trimming.");
        return false;
    }
    // The frames already replayed: the recording stands at the first one not yet
    // due.
    const uint64_t kept = std::min(m_recording.Tell(), m_recording.GetSize());
    KZ::FileHandle trimmed = NewNamedMemoryFile(m_playingName);
    if (kept > 0) {
        const void* bytes = m_recording.GetPointerConst();
        std::string copy;
        // Without a direct pointer the bytes are read from the start into a copy, and the position
        // is put back so that a failed update leaves the pause point where it was. The copy is
        // declared outside this block because bytes points into it until the write.
        if (!bytes) {
            const uint64_t position = m_recording.Tell();
            copy.resize(kept);
            m_recording.Seek(0);
            m_recording.Read(copy.data(), kept);
            m_recording.Seek(position);
            bytes = copy.data();
        }
        trimmed.Write(bytes, kept);
    }
    trimmed.Seek(0);
    NarrationFile record = m_narrationFile;
    record.narration.recording = trimmed;
    record.narration.narrationDurationSeconds = int32_t(m_elapsed);
    // The library is updated first and the members only after it succeeded, so on failure the
    // player stays Paused on the untrimmed recording.
    if (!m_services.updateNarrationFile || !m_services.updateNarrationFile(record, m_playingName)) {
        Fail(
            "The trimmed narration could not be written; the narration is kept as "
            "it was.");
        return false;
    }
    m_recording = trimmed;
    // StopPlaying builds a redubbed record from m_narrationFile, so the trimmed duration must be
    // in it before that call.
    m_narrationFile = record;
    StopPlaying();
    m_menusDirty = {true, true};
    return true;
}

void NarrationPlayer::SetNextTimeMultiplier(float factor) {
    // An undefined factor would stop the clock for good.
    if (!std::isfinite(factor)) return;
    m_speed = factor;
}

// Measures bytes rather than time and returns a fraction from 0 to 1: position 250 in a stream of
// 1000 bytes gives 0.25.
float NarrationPlayer::GetPlaybackPercentage() const {
    if (!m_recording.Valid() || m_recording.GetSize() == 0) return 0.0f;
    return float(m_recording.Tell()) / float(m_recording.GetSize());
}

// ---- redubbing
// -------------------------------------------------------------------------------

void NarrationPlayer::SetIsRedubbingAudio(bool redubbing) {
    // Each start begins with an empty file, dropping what an earlier redub gathered. Switching off
    // keeps the file, but StopPlaying stores it only while m_redubbing is set.
    if (redubbing) m_redubFile = NewNamedMemoryFile(GetCurrentRecordingName());
    m_redubbing = redubbing;
}

void NarrationPlayer::UpdateAudioBuffer(const void* samples, int byteCount, double time) {
    if (!samples || byteCount <= 0) return;
    // Input longer than k_audioBlockBytes is cut to the size of the block.
    std::memcpy(m_audioBlock.data(), samples, size_t(std::min(byteCount, k_audioBlockBytes)));
    // The time stamp tells blocks apart. A second call with the same time overwrites the samples
    // but does not raise the flag again, so RedubAudioBuffer does not write that block twice.
    if (time != m_audioTime) {
        m_audioTime = time;
        m_newAudio = true;
    }
}

// Copies one frame of the replay into m_redubFile without its voice records, then adds the newest
// microphone block as a frame of its own. If records fill bytes 0 to 20, 20 to 80 and 80 to 100
// and the middle one is voice, the kept frame is 40 bytes long.
void NarrationPlayer::RedubAudioBuffer(const KZ::FileHandle& payload, const KZ::FileHandle& redub, double t,
                                       int32_t length) {
    (void)redub;
    (void)length;
    const auto* bytes = static_cast<const uint8_t*>(payload.GetPointerConst());
    StateSync::WorldState* world = m_services.worldState;
    // Every record but the voice is kept; its length is known only once its
    // processor read it.
    std::vector<uint8_t> kept;
    while (world && bytes && payload.Remaining() >= 4) {
        const uint64_t start = payload.Tell();
        int32_t type = 0;
        std::memcpy(&type, bytes + start, 4);
        // The call moves the payload past the record, so Tell afterwards is the record's end. A
        // record it cannot process ends the walk, since the start of the next one is then unknown;
        // the records gathered so far are still written.
        if (!StateSync::StateProcessorRegister::ProcessState(*world, payload, false)) break;
        if (type != StateSync::IStateProcessor::UserAudioBuffer)
            kept.insert(kept.end(), bytes + start, bytes + payload.Tell());
    }
    // A frame that held nothing but voice is left out entirely.
    if (!kept.empty()) {
        // The frame's real length: a frame that also carried voice is shorter now.
        m_redubFile.WriteDouble(t);
        m_redubFile.WriteInt(int32_t(kept.size()));
        m_redubFile.Write(kept.data(), kept.size());
    }
    // The walk consumed the payload, so it is rewound for whoever reads it next.
    payload.Seek(0);
    if (m_newAudio) {
        m_redubFile.WriteDouble(t);
        // The length has to cover all that follows it in this frame: 4 + 4 + 8 + 4 bytes of fields
        // plus the audio block.
        m_redubFile.WriteInt(k_audioFrameBytes);
        m_redubFile.WriteInt(int32_t(StateSync::IStateProcessor::UserAudioBuffer));
        m_redubFile.WriteInt(0);
        m_redubFile.WriteDouble(t);
        m_redubFile.WriteInt(k_audioBlockBytes);
        m_redubFile.Write(m_audioBlock.data(), m_audioBlock.size());
        m_newAudio = false;
    }
}

// ---- video
// -----------------------------------------------------------------------------------

std::string NarrationPlayer::RecordVideo() {
    // The name became a file name in the library; it becomes the video's name
    // only as such.
    if (m_playingName.empty() || !ProjectIO::IsPlainProjectName(m_playingName) ||
        m_playingName.find('\\') != std::string::npos) {
        Print(LogError, "E: \"%s\" cannot name a video. No video recorded.", m_playingName.c_str());
        return {};
    }
    std::string base = m_playingName;
    // The number is added to the playing name, not to the last attempt: if tour.mp4 and tour2.mp4
    // exist, the video becomes tour3 and not tour23.
    for (int suffix = 2; KZ::FileSystem::IsFile(base + ".mp4", KZ::Location::UserVideos); ++suffix)
        base = m_playingName + std::to_string(suffix);
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    const bool stereo = mode == "Stereo for PC" || mode == "Stereo for Phone";
    // Both stereo modes record a square picture. Any other mode uses 16:9 with the resolution as
    // height, so 1080 gives 1080 * 16 / 9 = 1920 by 1080.
    const glm::ivec2 size = stereo ? glm::ivec2(resolution) : glm::ivec2(resolution * 16 / 9, resolution);
    if (!m_services.startVideo || !m_services.startVideo(base, size)) {
        Print(LogError, "E: The video of narration '%s' could not be started.", m_playingName.c_str());
        return {};
    }
    // Set only once the video has started, because StopPlaying calls endVideo on the strength of
    // this flag.
    m_recordingVideo = true;
    return base;
}
