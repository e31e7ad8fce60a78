#pragma once
// What the audio tests share: a microphone of our own behind the capture seam, a command's
// output, and tone blocks.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "audio/audiocapturecalls.h"

namespace AudioTest {

// Capture devices by name, each a queue of samples the test fills; OpenAL stays out of it.
class FakeMicrophones : public AudioCaptureCalls {
public:
    struct Mic {
        std::string name;
        bool started = false;
        std::deque<int16_t> waiting;
    };

    std::vector<std::string> names;
    std::string defaultName;
    std::map<std::string, Mic> mics;
    int opens = 0;

    FakeMicrophones(std::vector<std::string> listed, std::string fallback);
    // The device open under that name, or null.
    Mic* Find(const std::string& name);
    void Feed(const std::string& name, const std::vector<int16_t>& samples);

    std::vector<std::string> DeviceNames() override { return names; }
    std::string DefaultDeviceName() override { return defaultName; }
    std::string DeviceName(Device device) override;
    Device Open(const char* name, uint32_t frequency, int format, int ringSamples) override;
    void Close(Device device) override;
    void Start(Device device) override;
    int Available(Device device) override;
    void Take(Device device, int16_t* samples, int count) override;
};

std::string Shell(const std::string& command);

// `count` samples of a sine of `hertz` at 12,000 Hz from sample `first` on.
std::vector<int16_t> Sine(int64_t first, int count, double hertz, double amplitude = 8000.0);

}  // namespace AudioTest
