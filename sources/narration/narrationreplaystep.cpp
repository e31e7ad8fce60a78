// The per-frame replay step of the narration player.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzassert.h"
#include "multiplayer/datagram.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "network/packet.h"
#include "platform/csharpcallback.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

namespace {

bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void NarrationPlayer::Update(float seconds) {
    // The caller's frame time; an undefined or negative one moves nothing.
    float d = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if (m_hideInterfacesFrames > 0) --m_hideInterfacesFrames;

    if (m_countdown > 0.0f) {
        if (m_countdown >= 1.0f && std::floor(m_countdown) != std::floor(m_countdown - d) &&
            m_services.showNotification) {
            char whole[24];
            snprintf(whole, sizeof(whole), " %d ", int(m_countdown));
            m_services.showNotification(whole, 1000);
        }
        m_countdown = std::max(m_countdown - d, 0.0f);
        if (m_countdown == 0.0f) BeginRecording();
    }

    MultiplayerClient* client = m_services.client;
    StateSync::WorldState* world = m_services.worldState;
    const int clientState = client ? client->GetState() : MultiplayerClient::Offline;
    if (clientState != m_lastClientState) {
        m_menusDirty = {true, true};
        m_lastClientState = clientState;
    }
    if (clientState == MultiplayerClient::Connected && world) {
        // The narrator's state, from the session: a value outside the states is
        // ignored.
        const int shared = world->Read<uint8_t>(StateSync::Global::k_narrationState);
        if (shared <= RecordingStopped && shared != m_state) {
            m_state = shared;
            m_menusDirty = {true, true};
            if (m_state == Idle && m_services.showRemoteMenuState) m_services.showRemoteMenuState(0);
        }
    }

    if ((m_state == Playing || m_state == Paused) && m_recording.Valid()) {
        // An empty recording has nothing to replay: it ends at once.
        if (m_recording.GetSize() == 0 || m_recording.Tell() >= m_recording.GetSize()) {
            EndOfNarration();
        } else if (!Advance(d) || !ReplayDueFrames()) {
            return;
        }
    }

    if (world && world->ReadBool(StateSync::Global::k_spinData)) Spin(d);
    if ((m_state == Playing || m_state == Paused) && world && m_services.showRemoteMenuState)
        m_services.showRemoteMenuState(world->Read<uint16_t>(StateSync::Global::k_narrationMenuState));
    Call(m_playingCallback);
}

bool NarrationPlayer::Advance(float& d) {
    if (m_state == Playing) {
        if (d > 0.5f) d = 0.0f;
        const bool capturing = m_services.isCapturing && m_services.isCapturing();
        if (!capturing && m_fadeOut > 0.0f) {
            m_fadeOut = std::max(m_fadeOut - d, 0.0f);
            if (m_services.drawFadeOverlay) m_services.drawFadeOverlay(std::min(2.0f - m_fadeOut, 1.0f));
            if (m_fadeOut == 0.0f) {
                if (m_services.menuStateCount && m_services.popMenuState)
                    for (size_t n = m_services.menuStateCount(); n > 1; n = m_services.menuStateCount()) {
                        m_services.popMenuState();
                        if (m_services.menuStateCount() == n) break;
                    }
                if (m_services.closeProjects) m_services.closeProjects();
                m_fadeIn = 2.0f;
            }
            return false;
        }
        if (!capturing && m_fadeIn > 0.0f) {
            m_fadeIn = std::max(m_fadeIn - d, 0.0f);
            if (m_services.drawFadeOverlay) m_services.drawFadeOverlay(std::min(m_fadeIn, 1.0f));
        }
        m_elapsed += double(d) * double(m_speed);
    }
    return true;
}

bool NarrationPlayer::ReplayDueFrames() {
    if (m_recording.Remaining() == 0) return false;
    double t = 0.0;
    auto readTime = [&] {
        // A time, a length and nothing more would already be a frame cut short.
        if (m_recording.Remaining() < 12 || !m_recording.ReadDouble(t) || !std::isfinite(t)) {
            Print(LogError,
                  "E: Narration '%s' holds a damaged frame at byte %llu; the replay "
                  "stops.",
                  m_playingName.c_str(), static_cast<unsigned long long>(m_recording.Tell()));
            StopOnDamage();
            return false;
        }
        return true;
    };
    if (!readTime()) return false;
    const int clientState = m_services.client ? m_services.client->GetState() : MultiplayerClient::Offline;
    while (m_elapsed >= t) {
        int32_t length = 0;
        if (!ReadFramePayload(length)) return false;
        const KZ::FileHandle payload(std::make_shared<KZ::MemoryFileNoCopy>(m_frameBuffer.data(), uint64_t(length)),
                                     "");
        if (m_redubbing) RedubAudioBuffer(payload, m_redubFile, t, length);
        if (clientState == MultiplayerClient::Connected)
            SendPayload(payload, length);
        else
            ApplyPayload(payload);
        if (m_recording.Remaining() == 0) return false;
        if (!readTime()) return false;
        // The world holds one voice block per user and the audio scene takes it once a frame:
        // a second block in this step would overwrite the first unheard. A long frame (or a
        // video that held the replay back) therefore lets the frames after a voice block wait
        // for the next step; voice comes slower than frames, so the replay catches up.
        if (CarriesVoice(length)) break;
    }
    // The frame not yet due is read again next time.
    m_recording.Seek(m_recording.Tell() - 8);
    if (m_fastForward) {
        m_speed = 1.0f;
        m_fastForward = false;
    }
    PlaceViewer();
    return true;
}

bool NarrationPlayer::CarriesVoice(int32_t length) const {
    // A voice block is too large to share a record with anything: it is a frame of its own.
    int32_t type = 0;
    if (length < 4) return false;
    std::memcpy(&type, m_frameBuffer.data(), 4);
    return type == int32_t(StateSync::IStateProcessor::UserAudioBuffer);
}

bool NarrationPlayer::ReadFramePayload(int32_t& length) {
    // The length comes from the file: checked against what the recording still
    // holds before any buffer is sized from it.
    if (!m_recording.ReadInt(length) || length < 0 || uint64_t(length) > m_recording.Remaining()) {
        Print(LogError,
              "E: Narration '%s' holds a frame of %d bytes where %llu remain; the "
              "replay stops.",
              m_playingName.c_str(), length, static_cast<unsigned long long>(m_recording.Remaining()));
        StopOnDamage();
        return false;
    }
    if (m_frameBuffer.size() < size_t(length)) m_frameBuffer.resize(size_t(length));
    if (length > 0 && !m_recording.Read(m_frameBuffer.data(), uint64_t(length))) {
        Print(LogError, "E: Narration '%s' could not be read; the replay stops.", m_playingName.c_str());
        StopOnDamage();
        return false;
    }
    return true;
}

void NarrationPlayer::ApplyPayload(const KZ::FileHandle& payload) {
    StateSync::WorldState* world = m_services.worldState;
    if (!world || !payload.Valid()) return;
    while (payload.Remaining() > 0) {
        const uint64_t start = payload.Tell();
        uint32_t type = 0;
        if (payload.Remaining() >= 4) payload.Read(&type, 4);
        payload.Seek(start);
        if (!StateSync::StateProcessorRegister::Find(type)) {
            // Its length is known only to its processor: the rest of the frame cannot
            // be read.
            Print(LogError,
                  "E: Unknown state processor type %u; the rest of the frame is "
                  "dropped.",
                  type);
            break;
        }
        if (!StateSync::StateProcessorRegister::ProcessState(*world, payload, false)) {
            Print(LogError,
                  "E: A record of type %u is cut short; the rest of the frame is "
                  "dropped.",
                  type);
            break;
        }
    }
    world->SetChanged(true);
    // A replayed state is one that arrived: the host follows its projects and settings as
    // it follows those of a session.
    world->SetReceived(true);
}

void NarrationPlayer::SendPayload(const KZ::FileHandle& payload, int32_t length) {
    MultiplayerClient* client = m_services.client;
    if (!client || length <= 0) return;
    if (size_t(length) + Datagram::k_prefixSize > Datagram::k_size) {
        client->WritePendingPacketFragments(payload, true);
        return;
    }
    uint8_t datagram[Datagram::k_size] = {'q', 'v', '0', '1'};
    // Every header field 0 but the packet type.
    datagram[Datagram::k_idSize + 12] = UpdatePacket;
    std::memcpy(datagram + Datagram::k_prefixSize, m_frameBuffer.data(), size_t(length));
    client->PushUpdatePacket(Network::Packet(datagram, uint16_t(Datagram::k_prefixSize + size_t(length))));
}

void NarrationPlayer::PlaceViewer() {
    StateSync::WorldState* world = m_services.worldState;
    if (m_hasAppliedViewerPosition || !world) return;
    const glm::vec3 position = world->Read<glm::vec3>(StateSync::Global::k_narrationViewerPosition);
    if (position == m_lastViewerPosition) return;
    const int clientState = m_services.client ? m_services.client->GetState() : MultiplayerClient::Offline;
    const glm::mat4 head = world->GetHeadTransform(0);
    glm::vec3 p = position;
    glm::vec3 d = world->Read<glm::vec3>(StateSync::Global::k_narrationViewerLookDirection);
    if (d == glm::vec3(0.0f) && clientState == MultiplayerClient::Connected && m_services.cameraDirection)
        d = m_services.cameraDirection();
    if (m_restoring) {
        p = glm::vec3(head[3]);
        d = -glm::vec3(head[2]);
    }
    // A recorded viewer that is no place at all leaves the view where it is.
    if (clientState != MultiplayerClient::Connected && m_services.placeViewer && IsFinite(p) && IsFinite(d))
        m_services.placeViewer(p, d);
    m_hasAppliedViewerPosition = true;
    m_lastViewerPosition = position;
    m_thirdPerson = glm::distance(glm::vec3(head[3]), position) > 0.05f;
    if (!m_restoring) return;
    if (m_thirdPerson && m_services.setDronePosition) m_services.setDronePosition(position);
    if (m_services.setDroneEnabled) m_services.setDroneEnabled(m_thirdPerson);
    if (m_services.selectTool) {
        std::vector<std::string> right, left;
        world->GetSections().Read(5, right);
        world->GetSections().Read(4, left);
        if (!right.empty() && !right.front().empty()) m_services.selectTool(1, right.front());
        if (!left.empty() && !left.front().empty()) m_services.selectTool(0, left.front());
    }
    StopPlaying();
    Update(0.0f);
}

void NarrationPlayer::EndOfNarration() {
    if (m_playAll) {
        const std::vector<std::string> names = GetRecordingNames();
        const auto current = std::find(names.begin(), names.end(), m_playingName);
        if (current != names.end() && current + 1 != names.end() && !(current + 1)->empty()) {
            NarrationFile next = ReadNarrationFile(*(current + 1));
            if (next.narration.recording.Valid()) {
                // The record follows the recording, so that a trim or redub of this
                // narration rewrites it and not the first one.
                m_narrationFile = next;
                m_recording = next.narration.recording;
                m_recording.Seek(0);
                m_playingName = *(current + 1);
                m_elapsed = 0.0;
                return;
            }
        }
        StopPlaying();
        return;
    }
    if (m_services.presentationState && m_services.presentationState() == 1 && m_services.addPresentationSeconds)
        m_services.addPresentationSeconds(float(m_elapsed));
    // A video of this replay ends with it, in StopPlaying.
    StopPlaying();
}

void NarrationPlayer::StopOnDamage() {
    ++m_failedReplays;
    StopPlaying();
}

void NarrationPlayer::Spin(float seconds) {
    StateSync::WorldState* world = m_services.worldState;
    const glm::mat4 transform = world->Read<glm::mat4>(StateSync::Global::k_projectTransformation);
    const glm::vec3 translation(transform[3]);
    glm::mat4 rest = transform;
    rest[3] = glm::vec4(0.0f, 0.0f, 0.0f, transform[3][3]);
    const glm::mat4 turned = glm::translate(glm::mat4(1.0f), translation) *
                             glm::rotate(glm::mat4(1.0f), -0.5f * seconds, glm::vec3(0.0f, 0.0f, 1.0f)) * rest;
    world->Write(StateSync::Global::k_projectTransformation, turned);
}
