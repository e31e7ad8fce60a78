/*
 * Update runs one frame: it advances the clock, rebuilds the sources if the output context was
 * replaced, takes at most one microphone block and then plays the slots. CaptureMicrophone stamps
 * its block with the clock and hands it to the services. PlaySlots passes over the slots that must
 * not be heard, moves the other voices to their heads and queues a block whose timestamp differs
 * from the last one taken for that slot. m_seenSlots carries the occupied slots into the next
 * frame, where the difference decides on joining and leaving tones.
 */
#include "audio/audioscene.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <glm/geometric.hpp>

#include "audio/audiodeviceselector.h"
#include "audio/audiorecorder.h"
#include "audio/audiosource.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

constexpr int k_narrationRecording = 1;
constexpr int k_narrationPlaying = 2;
constexpr int k_narrationPaused = 3;
constexpr int k_clientConnected = 2;
constexpr int k_clientRecording = 3;

// The type of `otherwise` fixes the return type, so a bit mask needs 0u and not 0.
template <class R, class F, class... A>
R Ask(const F& service, R otherwise, A&&... args) {
    return service ? service(std::forward<A>(args)...) : otherwise;
}

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// Widened before abs, because 32768, the magnitude of -32768, does not fit 16 bits. The division
// drops the fraction (-3, 4, 0 give 7 / 3 = 2), and count must not be 0.
int32_t MeanAbsolute(const int16_t* samples, int count) {
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += std::abs(int32_t(samples[i]));
    return int32_t(sum / count);
}

}  // namespace

// m_services is declared before m_selector, so captureCalls is read from the member that has
// already been filled, not from the moved-from parameter.
AudioScene::AudioScene(Services services)
    : m_services(std::move(services)), m_selector(std::make_shared<AudioDeviceSelector>(m_services.captureCalls)) {
    CreateSources();
    m_selector->StartCapture();
}

AudioScene::~AudioScene() {
    // The sources go while their context is still current.
    for (auto& voice : m_voices) voice.reset();
    m_tone.reset();
}

void AudioScene::CreateSources() {
    // The users' chosen voice gains outlive a replaced output device.
    for (size_t slot = 0; slot < m_voices.size(); ++slot) {
        auto& voice = m_voices[slot];
        // m_gains starts as zeros, so a slot without a source yet takes 1 instead of its stored
        // value.
        const float gain = voice ? m_gains[slot] : 1.0f;
        // The new source is made before the old one is destroyed. Without Abandon the old
        // destructor would delete its names in the new context, where the same numbers may belong
        // to new sources.
        if (voice) voice->Abandon();
        voice = std::make_unique<AudioSource>();
        m_gains[slot] = gain;
        if (gain != 1.0f) voice->SetGain(gain);
    }
    if (m_tone) m_tone->Abandon();
    m_tone = std::make_unique<AudioSource>();
}

uint32_t AudioScene::GetUserAmplitude(int slot) const {
    return slot >= 0 && slot < k_slotCount ? m_amplitudes[size_t(slot)] : 0;
}

float AudioScene::GetUserGain(int slot) const {
    // The chosen gain: without an output device the sources keep none of their own.
    return slot >= 0 && slot < k_slotCount ? m_gains[size_t(slot)] : 0.0f;
}

void AudioScene::SetUserGain(int slot, float gain) {
    // OpenAL refuses a negative or endless gain.
    if (slot < 0 || slot >= k_slotCount || !std::isfinite(gain) || gain < 0.0f) return;
    m_voices[size_t(slot)]->SetGain(gain);
    m_gains[size_t(slot)] = gain;
}

void AudioScene::SetListenerPosition(const glm::vec3& position) {
    // One infinite or NaN coordinate makes the whole sum non-finite, so a single test covers all
    // three. The listener then stays where it was.
    if (!m_selector->GetCurrentOutputContext() || !std::isfinite(position.x + position.y + position.z)) return;
    alListener3f(AL_POSITION, position.x, position.y, position.z);
}

void AudioScene::SetListenerOrientation(const glm::vec3& at, const glm::vec3& up) {
    if (!m_selector->GetCurrentOutputContext()) return;
    float orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    const bool finite = std::isfinite(at.x + at.y + at.z + up.x + up.y + up.z);
    if (!ConfigManager::GetBoolVariable("useSpatialAudio") || !finite) std::memset(orientation, 0, sizeof(orientation));
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioScene::SetUseSpatialAudio(bool spatial) {
    for (auto& voice : m_voices) voice->SetSpatial(spatial);
    m_tone->SetSpatial(spatial);
}

// Half a second at 12,000 Hz. Because the rate changes while it is multiplied by i, the pitch
// moves twice as fast as the rate: joining climbs from 300 to about 600 Hz, leaving sinks from 600
// to nearly 0. The amplitude ends near 14,192 or 2,192, well inside 16 bits.
std::vector<int16_t> AudioScene::MakeTone(bool leaving) {
    std::vector<int16_t> samples(k_toneSamples);
    const float k = leaving ? 2.0f : 1.0f;
    const float c = float(M_PI / 12000.0);
    float amplitude = 8192.0f;
    float rate = 600.0f;
    for (int i = 0; i < k_toneSamples; ++i) {
        samples[size_t(i)] = int16_t(std::sin(k * rate * c * float(i)) * amplitude);
        amplitude += leaving ? -1.0f : 1.0f;
        rate += leaving ? -0.05f : 0.05f;
    }
    return samples;
}

void AudioScene::QueueTone(bool leaving) {
    const std::vector<int16_t> tone = MakeTone(leaving);
    m_tone->Queue(tone.data(), int(tone.size() * sizeof(int16_t)));
}

void AudioScene::Update(float seconds) {
    m_clock += double(seconds);
    // The old sources belonged to the context that was replaced.
    if (m_selector->GetIsContextDirty()) {
        CreateSources();
        // New sources start with OpenAL's default roll-off, so the setting has to be applied
        // again.
        SetUseSpatialAudio(ConfigManager::GetBoolVariable("useSpatialAudio"));
        m_selector->SetIsContextDirty(false);
    }
    const int narration = Ask(m_services.narrationState, 0);
    const bool narrationOn = narration == k_narrationPlaying || narration == k_narrationPaused;
    CaptureMicrophone(narrationOn);
    // The tone source is in no slot, so PlaySlots does not reclaim it. Without this call its
    // buffers would run out after eight tones.
    m_tone->Reclaim();
    PlaySlots(narrationOn);
}

void AudioScene::CaptureMicrophone(bool narrationOn) {
    if (!m_selector->GetCurrentInputDevice()) {
        m_captureAmplitude = 0;
        return;
    }
    AudioCaptureCalls& calls = m_selector->GetCaptureCalls();
    // A device that went away gives way to the default one.
    const std::vector<std::string> names = m_selector->GetAvailableInputDeviceNames();
    const std::string current = m_selector->GetCurrentInputDeviceName();
    if (std::find(names.begin(), names.end(), current) == names.end())
        m_selector->SetInputDevice(m_selector->GetDefaultInputDeviceName());
    // Read again, since the switch above may have changed the device or left none.
    AudioCaptureCalls::Device device = m_selector->GetCurrentInputDevice();
    if (!device) {
        m_captureAmplitude = 0;
        return;
    }
    // A whole block and one sample more: a frame reads at most one block.
    if (calls.Available(device) < k_blockSamples + 1) return;
    calls.Take(device, m_capture.buffer, k_blockSamples);
    m_captureAmplitude = MeanAbsolute(m_capture.buffer, k_blockSamples);
    m_capture.timestamp = m_clock;

    const int client = Ask(m_services.clientState, 0);
    const int narration = Ask(m_services.narrationState, 0);
    // Sharing goes before redubbing: with a client in state 2, a redubbing narration gets no
    // block. The recorder below is served whichever branch ran.
    if (client == k_clientConnected || narration == k_narrationRecording || Ask(m_services.isDroneEnabled, false)) {
        if (m_services.shareVoice) m_services.shareVoice(m_capture.buffer, k_blockBytes, m_clock);
    } else if (narrationOn && Ask(m_services.isRedubbing, false)) {
        if (m_services.redubVoice) m_services.redubVoice(m_capture.buffer, k_blockBytes, m_clock);
    }
    if (m_services.recorder && m_services.recorder->GetRecordingState() == 1)
        m_services.recorder->EncodeAudio(m_capture.buffer, k_blockBytes);
}

// Needs a world state; PlaySlots returns before its first call when there is none.
glm::mat4 AudioScene::HeadOf(int slot, int own, bool seated) const {
    glm::mat4 head = m_services.worldState->GetHeadTransform(slot);
    if (seated && m_services.seatTransform) m_services.seatTransform(head, slot, own);
    return head;
}

void AudioScene::PlaceTone(const glm::mat4& head, bool leaving) {
    // A head that came damaged from a peer still gets its tone, where the listener is.
    if (Finite(head)) {
        // Column 3 of the matrix is the head's place and column 2 its z axis; the head looks along
        // negative z.
        m_tone->SetPosition(glm::vec3(head[3]));
        m_tone->SetDirection(-glm::vec3(head[2]));
    } else if (m_services.listenerCentre) {
        m_tone->SetPosition(m_services.listenerCentre());
    }
    QueueTone(leaving);
}

bool AudioScene::ReadSlotBlock(int slot, AudioBuffer& block) const {
    const KZ::FileHandle& audio = m_services.worldState->GetAudio();
    const uint64_t at = uint64_t(StateSync::Audio::k_recordSize) * uint64_t(slot);
    const auto* bytes = static_cast<const uint8_t*>(audio.Valid() ? audio.GetPointerConst() : nullptr);
    if (!bytes || at + StateSync::Audio::k_recordSize > audio.GetSize()) return false;
    std::memcpy(block.buffer, bytes + at, k_blockBytes);
    std::memcpy(&block.timestamp, bytes + at + StateSync::Audio::k_timeInRecord, sizeof(double));
    // NaN differs from everything, itself included, so such a block would pass as new in every
    // frame.
    return std::isfinite(block.timestamp);
}

void AudioScene::PlaySlots(bool narrationOn) {
    const int client = Ask(m_services.clientState, 0);
    const bool active = client == k_clientConnected || client == k_clientRecording;
    const bool drone = Ask(m_services.isDroneEnabled, false);
    if (!active && !narrationOn) {
        // Forgetting the slots makes the next session start without tones for the users already in
        // it.
        m_seenSlots = 0;
        if (!drone) return;
    }
    if (!m_services.worldState) return;
    const uint32_t present = Ask(m_services.clientSlots, 0u);
    // With nothing remembered, the present users count as known. Slots 0 and 1 on the first frame
    // give no tone; slot 2 appearing next gives changed = 100 in binary and a joining tone, and
    // its going a leaving one. After a frame with no occupied slot, the next arrival is again a
    // silent start.
    const uint32_t previous = m_seenSlots ? m_seenSlots : present;
    const uint32_t changed = present ^ previous;
    // Stored before the redubbing return, so users who come or go meanwhile cause no late tones
    // afterwards.
    m_seenSlots = present;
    // No voice plays while a narration is redubbed.
    if (Ask(m_services.isRedubbing, false)) return;

    const int own = Ask(m_services.userId, -1);
    const bool seated = m_services.worldState->ReadBool(StateSync::Global::k_isMirrorModeEnabled);
    const bool capturing = Ask(m_services.isKeyFrameCapturing, false);
    const glm::vec3 centre = Ask(m_services.listenerCentre, glm::vec3(0.0f));
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::AudioKey);
    for (int j = 0; j < k_slotCount; ++j) {
        const uint32_t bit = 1u << j;
        const bool absent = !narrationOn && !(present & bit);
        // A narration replayed without a connected client is heard from slot 0 alone.
        const bool replayedOther = client != k_clientConnected && narrationOn && j != 0;
        bool silent = false;
        if ((j == own && !absent) || replayedOther || absent) {
            if (absent && (changed & bit)) PlaceTone(HeadOf(j, own, false), true);
            // The drone camera's view still follows every voice, without playing it.
            if (!drone) continue;
            silent = true;
        }
        AudioSource& voice = *m_voices[size_t(j)];
        // Before Queue, so buffers that finished playing can take this frame's block.
        voice.Reclaim();
        const glm::mat4 head = HeadOf(j, own, seated);
        if (Finite(head)) {
            glm::vec3 position(head[3]);
            // A voice 0.05 from the centre moves onto it; one at 0.2 keeps its place.
            if (glm::distance(position, centre) < 0.1f) position = centre;
            voice.SetPosition(position);
            voice.SetDirection(-glm::vec3(head[2]));
        } else {
            voice.SetPosition(centre);
        }
        AudioBuffer block;
        // Compared for difference, not for later, so a replay that jumps back is heard too. The
        // remembered times start at 0, which keeps a never-filled, all-zero record silent.
        if (ReadSlotBlock(j, block) && block.timestamp != m_lastTimes[size_t(j)]) {
            // The room's voices come scrambled; the narrator's replayed voice does not.
            if (j != 0) KZ::Scramble(block.buffer, k_blockBytes, key.c_str());
            // One 4-byte mean per slot: slot 3 is read 12 bytes in. A stored 0 counts as missing,
            // and the mean is then measured from the block.
            const int32_t stored =
                m_services.worldState->Read<int32_t>(StateSync::Global::k_userAudioBufferMeans + 4 * uint32_t(j));
            m_amplitudes[size_t(j)] = stored != 0 ? uint32_t(stored) : uint32_t(MeanAbsolute(block.buffer, k_blockSamples));
            if (!silent) {
                // Not noted in a silent pass, so the block still counts as new if the slot becomes
                // audible. Once noted, a block that Queue drops is not tried again.
                m_lastTimes[size_t(j)] = block.timestamp;
                // During key frame capturing the block goes to the sound track without being
                // played.
                if (!capturing) voice.Queue(block.buffer, k_blockBytes);
                if (m_services.captureVoice) m_services.captureVoice(block.buffer, k_blockBytes);
            }
        }
        // The local user's slot has left the loop above unless the drone camera is on, so one's
        // own arrival normally makes no tone.
        if ((changed & bit) && !(previous & bit)) PlaceTone(head, false);
    }
}
