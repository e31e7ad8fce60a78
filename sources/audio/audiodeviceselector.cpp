/*
 * Owns one OpenAL output context and one capture device, and swaps either by name. The constructor
 * opens the defaults and then tries the configured names through the same setters that later
 * switches use. Replacing the output destroys the old context, so a flag tells the user of the
 * context to rebuild what lived in it. Either device may be absent, and the getters and the
 * destructor allow for that.
 */
#include "audio/audiodeviceselector.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <utility>

#include "audio/quietstderr.h"
#include "configsettings/configmanager.h"

namespace {

// An empty name counts as not listed, so an unset configuration value keeps the default device.
bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

std::string DeviceText(const ALCchar* text) { return text ? std::string(text) : std::string(); }

}  // namespace

AudioDeviceSelector::AudioDeviceSelector(std::shared_ptr<AudioCaptureCalls> capture)
    : m_capture(capture ? std::move(capture) : AudioCaptureCalls::OpenAL()) {
    QuietStderr quiet;
    if (ALCdevice* device = alcOpenDevice(nullptr)) {
        m_context = alcCreateContext(device, nullptr);
        if (m_context) {
            alcMakeContextCurrent(m_context);
            alcProcessContext(m_context);
        } else {
            // Without a context nothing else holds the device, as CloseContext finds it through
            // the context, so it is closed here.
            alcCloseDevice(device);
        }
    }
    // Opened, not started: the audio scene starts it.
    m_captureDevice = m_capture->Open(nullptr, k_captureRate, k_captureFormat, k_captureRingSamples);

    const std::string input = ConfigManager::GetStringVariable("defaultAudioInput");
    const std::string output = ConfigManager::GetStringVariable("defaultAudioOutput");
    // Going through the setter also starts the device, while the default one stays stopped until
    // StartCapture.
    if (Listed(GetAvailableInputDeviceNames(), input)) SetInputDevice(input);
    if (Listed(GetAvailableOutputDeviceNames(), output)) SetOutputDevice(output);
}

AudioDeviceSelector::~AudioDeviceSelector() {
    CloseContext();
    if (m_captureDevice) m_capture->Close(m_captureDevice);
}

void AudioDeviceSelector::CloseContext() {
    if (!m_context) return;
    // The device is asked for while the context still exists; it can be closed only after the
    // context on it is destroyed.
    ALCdevice* device = alcGetContextsDevice(m_context);
    // A context must not be current when it is destroyed.
    if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    m_context = nullptr;
    if (device) alcCloseDevice(device);
}

std::vector<std::string> AudioDeviceSelector::GetAvailableInputDeviceNames() const { return m_capture->DeviceNames(); }

std::vector<std::string> AudioDeviceSelector::GetAvailableOutputDeviceNames() const {
    return SplitDeviceList(alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER));
}

std::string AudioDeviceSelector::GetCurrentInputDeviceName() const {
    return m_captureDevice ? m_capture->DeviceName(m_captureDevice) : std::string();
}

std::string AudioDeviceSelector::GetCurrentOutputDeviceName() const {
    ALCdevice* device = m_context ? alcGetContextsDevice(m_context) : nullptr;
    return device ? DeviceText(alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)) : std::string();
}

std::string AudioDeviceSelector::GetDefaultInputDeviceName() const { return m_capture->DefaultDeviceName(); }

std::string AudioDeviceSelector::GetDefaultOutputDeviceName() const {
    return DeviceText(alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER));
}

bool AudioDeviceSelector::SetInputDevice(const std::string& name) {
    QuietStderr quiet;
    // The old device goes first, so a failed open leaves no capture device rather than the
    // previous one.
    if (m_captureDevice) m_capture->Close(m_captureDevice);
    // The ring of 1354 samples at 12000 a second holds about 113 ms of sound.
    m_captureDevice = m_capture->Open(name.c_str(), k_captureRate, k_captureFormat, k_captureRingSamples);
    if (!m_captureDevice) return false;
    m_capture->Start(m_captureDevice);
    return true;
}

void AudioDeviceSelector::StartCapture() {
    if (m_captureDevice) m_capture->Start(m_captureDevice);
}

bool AudioDeviceSelector::SetOutputDevice(const std::string& name) {
    QuietStderr quiet;
    ALCdevice* device = alcOpenDevice(name.c_str());
    if (!device) return false;
    // The new context first: a device that takes none leaves the old one in place.
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        alcCloseDevice(device);
        return false;
    }
    // From here the switch can no longer be refused. The old context has to go before m_context is
    // overwritten, or it and its device would be lost unclosed.
    CloseContext();
    m_context = context;
    alcMakeContextCurrent(m_context);
    alcProcessContext(m_context);
    // Sources and buffers made under the old context and device are gone; the flag stays set until
    // SetIsContextDirty clears it.
    m_contextDirty = true;
    return true;
}
