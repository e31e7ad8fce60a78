/*
 * Forwards the capture interface to OpenAL's capture functions, turning its C strings into owned
 * ones and treating a null device as one with no name and no samples.
 */
#include "audio/audiocapturecalls.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace {

std::string Text(const ALCchar* text) { return text ? std::string(text) : std::string(); }

class OpenALCaptureCalls final : public AudioCaptureCalls {
public:
    std::vector<std::string> DeviceNames() override {
        return SplitDeviceList(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER));
    }
    std::string DefaultDeviceName() override { return Text(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER)); }
    std::string DeviceName(Device device) override {
        // The null test matters: for a null device this query returns the whole device list
        // instead of one name.
        return device ? Text(alcGetString(device, ALC_CAPTURE_DEVICE_SPECIFIER)) : std::string();
    }
    Device Open(const char* name, uint32_t frequency, int format, int ringSamples) override {
        return alcCaptureOpenDevice(name, frequency, format, ringSamples);
    }
    void Close(Device device) override {
        if (device) alcCaptureCloseDevice(device);
    }
    void Start(Device device) override {
        if (device) alcCaptureStart(device);
    }
    int Available(Device device) override {
        ALCint samples = 0;
        if (device) alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &samples);
        return samples;
    }
    void Take(Device device, int16_t* samples, int count) override {
        // The count is in samples, not bytes, and must not exceed what Available reports.
        if (device && count > 0) alcCaptureSamples(device, samples, count);
    }
};

}  // namespace

std::shared_ptr<AudioCaptureCalls> AudioCaptureCalls::OpenAL() { return std::make_shared<OpenALCaptureCalls>(); }

std::vector<std::string> SplitDeviceList(const char* list) {
    std::vector<std::string> names;
    if (!list) return names;
    // Each step skips a name and its terminator: for "Mic", "Line" and the closing empty name the
    // offsets are 0, 4 and 9, where the loop stops.
    for (const char* name = list; *name; name += names.back().size() + 1) names.emplace_back(name);
    return names;
}
