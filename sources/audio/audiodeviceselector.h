#pragma once
// The application's OpenAL output device with its context, and its microphone capture device.
// The spatial audio scene creates one, reads its capture device every frame and rebuilds its
// sources when the output device was replaced (the context-dirty flag); the host and the
// settings menu list and switch the devices. Device names are the strings OpenAL reports.
// Frame thread only; the context is current for the whole process.
#include <memory>
#include <string>
#include <vector>

#include "audio/audiocapturecalls.h"

struct ALCcontext_struct;

class AudioDeviceSelector {
public:
    // Capture format of every capture device opened here: 12,000 mono 16-bit samples a second
    // with a ring of one voice block.
    static constexpr int k_captureRate = 12000;
    static constexpr int k_captureFormat = 0x1101;  // AL_FORMAT_MONO16
    static constexpr int k_captureRingSamples = 1354;

    // The default output device made current, then the configured one ("defaultAudioOutput")
    // when it is listed and opens; the default capture device (not started), or the
    // configured one ("defaultAudioInput", started) when it is listed. `capture` null: OpenAL's.
    explicit AudioDeviceSelector(std::shared_ptr<AudioCaptureCalls> capture = nullptr);
    ~AudioDeviceSelector();
    AudioDeviceSelector(const AudioDeviceSelector&) = delete;
    AudioDeviceSelector& operator=(const AudioDeviceSelector&) = delete;

    std::vector<std::string> GetAvailableInputDeviceNames() const;
    std::vector<std::string> GetAvailableOutputDeviceNames() const;
    // Empty while no capture device is open.
    std::string GetCurrentInputDeviceName() const;
    // Empty without an output context.
    std::string GetCurrentOutputDeviceName() const;
    std::string GetDefaultInputDeviceName() const;
    std::string GetDefaultOutputDeviceName() const;
    AudioCaptureCalls::Device GetCurrentInputDevice() const { return m_captureDevice; }
    ALCcontext_struct* GetCurrentOutputContext() const { return m_context; }
    AudioCaptureCalls& GetCaptureCalls() const { return *m_capture; }
    bool GetIsContextDirty() const { return m_contextDirty; }
    void SetIsContextDirty(bool dirty) { m_contextDirty = dirty; }

    // Closes the capture device and opens the named one, started. False (and no capture
    // device) when it cannot be opened.
    bool SetInputDevice(const std::string& name);
    // Opens the named output device and moves the context there (context-dirty set). False,
    // with nothing changed, when it cannot be opened.
    bool SetOutputDevice(const std::string& name);
    // Starts the capture device, if any.
    void StartCapture();

private:
    void CloseContext();

    ALCcontext_struct* m_context = nullptr;
    AudioCaptureCalls::Device m_captureDevice = nullptr;
    bool m_contextDirty = false;
    std::shared_ptr<AudioCaptureCalls> m_capture;
};
