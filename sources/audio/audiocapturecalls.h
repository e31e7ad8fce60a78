#pragma once
// The microphone calls of the audio devices, apart from the rest of OpenAL: capture devices
// listed, opened, started and read. The engine uses OpenAL's; a test hands the device
// selector its own to feed synthetic blocks, as no OpenAL back end here has a microphone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ALCdevice_struct;

class AudioCaptureCalls {
public:
    using Device = ALCdevice_struct*;

    // OpenAL's own capture calls.
    static std::shared_ptr<AudioCaptureCalls> OpenAL();

    virtual ~AudioCaptureCalls() = default;
    // OpenAL's capture device list (a sequence of zero-terminated names ended by an empty one).
    virtual std::vector<std::string> DeviceNames() = 0;
    virtual std::string DefaultDeviceName() = 0;
    // The name a device was opened as.
    virtual std::string DeviceName(Device device) = 0;
    // Null name: the default device. Null when it cannot be opened.
    virtual Device Open(const char* name, uint32_t frequency, int format, int ringSamples) = 0;
    virtual void Close(Device device) = 0;
    virtual void Start(Device device) = 0;
    // Samples waiting on the device.
    virtual int Available(Device device) = 0;
    virtual void Take(Device device, int16_t* samples, int count) = 0;
};

// A device list as OpenAL reports it, split into its names in order; null gives none.
std::vector<std::string> SplitDeviceList(const char* list);
