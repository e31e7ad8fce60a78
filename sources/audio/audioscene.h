#pragma once
// The application's voice audio. Every frame it takes the microphone's newest block and
// routes it (to the session, which shares and records it; to the narration player while it
// redubs; to the microphone recorder), and it plays the voice blocks the shared world state
// holds for the users of a session, or for the narrator while a narration replays, each from
// a source at that user's head, heard by a listener at the local user's head. It plays short
// tones when users join or leave and hands every block it plays to video capture.
//
// What it needs of the session, the narration player, the drone camera, key frames and
// capture reaches it through `Services`, which Core fills; a service left empty counts as
// "off". Frame thread only; OpenAL's own thread mixes the queued buffers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "audio/audiocapturecalls.h"

namespace StateSync {
class WorldState;
}
class AudioDeviceSelector;
class AudioRecorder;
class AudioSource;

class AudioScene {
public:
    static constexpr int k_blockSamples = 1354;
    static constexpr int k_blockBytes = 2708;
    static constexpr int k_slotCount = 32;
    static constexpr int k_toneSamples = 6000;

    // The voice block as the world state and the scene hold it.
    struct AudioBuffer {
        int16_t buffer[k_blockSamples] = {};
        double timestamp = 0.0;
    };
    // As the world state keeps it per user slot: the samples, 4 bytes without meaning, the time.
    static_assert(sizeof(AudioBuffer) == 2720);

    struct Services {
        StateSync::WorldState* worldState = nullptr;
        // The multiplayer client: state (0 offline ... 2 connected, 3 recording, 4 paused),
        // occupied user slots, the local user slot (-1 none), and its voice update.
        std::function<int()> clientState;
        std::function<uint32_t()> clientSlots;
        std::function<int()> userId;
        std::function<void(const int16_t*, int, double)> shareVoice;
        // The narration player: state (1 recording, 2 playing, 3 paused), redubbing, its voice.
        std::function<int()> narrationState;
        std::function<bool()> isRedubbing;
        std::function<void(const int16_t*, int, double)> redubVoice;
        std::function<bool()> isDroneEnabled;
        std::function<bool()> isKeyFrameCapturing;
        // Video capture's sound track.
        std::function<void(const int16_t*, int)> captureVoice;
        // The VR world transform's transformed centre: where the listener stands.
        std::function<glm::vec3()> listenerCentre;
        // Replaces a head transform by that slot's chair as seen from the local slot's.
        std::function<void(glm::mat4&, int, int)> seatTransform;
        AudioRecorder* recorder = nullptr;
        // Null: OpenAL's capture calls.
        std::shared_ptr<AudioCaptureCalls> captureCalls;
    };

    explicit AudioScene(Services services);
    ~AudioScene();
    AudioScene(const AudioScene&) = delete;
    AudioScene& operator=(const AudioScene&) = delete;

    const std::shared_ptr<AudioDeviceSelector>& GetDeviceSelector() const { return m_selector; }
    int32_t GetCaptureAmplitude() const { return m_captureAmplitude; }
    // Slots outside 0..31 read 0 and ignore a gain.
    uint32_t GetUserAmplitude(int slot) const;
    float GetUserGain(int slot) const;
    void SetUserGain(int slot, float gain);
    void SetListenerPosition(const glm::vec3& position);
    // (at, up) when "useSpatialAudio" is on, six zeros otherwise.
    void SetListenerOrientation(const glm::vec3& at, const glm::vec3& up);
    void SetUseSpatialAudio(bool spatial);
    void QueueTone(bool leaving);
    void Update(float seconds);

    double GetClock() const { return m_clock; }
    const AudioBuffer& GetCaptureBlock() const { return m_capture; }
    const AudioSource& GetVoiceSource(int slot) const { return *m_voices[size_t(slot)]; }
    const AudioSource& GetToneSource() const { return *m_tone; }

    // The joining (rising, swelling) or leaving (falling, fading) chirp's 6,000 samples.
    static std::vector<int16_t> MakeTone(bool leaving);

private:
    void CreateSources();
    void CaptureMicrophone(bool narrationOn);
    void PlaySlots(bool narrationOn);
    // The slot's head transform; the chair's when users sit at the table.
    glm::mat4 HeadOf(int slot, int own, bool seated) const;
    void PlaceTone(const glm::mat4& head, bool leaving);
    bool ReadSlotBlock(int slot, AudioBuffer& block) const;

    Services m_services;
    double m_clock = 0.0;
    std::shared_ptr<AudioDeviceSelector> m_selector;
    AudioBuffer m_capture;
    std::array<std::unique_ptr<AudioSource>, k_slotCount> m_voices;
    // Each voice's gain as last set, for the sources of a new output context.
    std::array<float, k_slotCount> m_gains{};
    std::unique_ptr<AudioSource> m_tone;
    std::array<uint32_t, k_slotCount> m_amplitudes{};
    std::array<double, k_slotCount> m_lastTimes{};
    int32_t m_captureAmplitude = 0;
    uint32_t m_seenSlots = 0;
};
