/*
 * Stands in for capture hardware with a map of sample queues. Open hands out the address of a map
 * entry as the device handle, which std::map keeps stable until Close erases it. Feed fills the
 * queue of an open device, Available reports it only after Start, and Take drains it. Shell and
 * Sine share no state with the microphones.
 */
#include "audiotestsupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace AudioTest {

namespace {
AudioCaptureCalls::Device AsDevice(FakeMicrophones::Mic* mic) {
    return reinterpret_cast<AudioCaptureCalls::Device>(mic);
}
FakeMicrophones::Mic* AsMic(AudioCaptureCalls::Device device) {
    return reinterpret_cast<FakeMicrophones::Mic*>(device);
}
}  // namespace

FakeMicrophones::FakeMicrophones(std::vector<std::string> listed, std::string fallback)
    : names(std::move(listed)), defaultName(std::move(fallback)) {}

FakeMicrophones::Mic* FakeMicrophones::Find(const std::string& name) {
    auto found = mics.find(name);
    return found == mics.end() ? nullptr : &found->second;
}

void FakeMicrophones::Feed(const std::string& name, const std::vector<int16_t>& samples) {
    if (Mic* mic = Find(name)) mic->waiting.insert(mic->waiting.end(), samples.begin(), samples.end());
}

std::string FakeMicrophones::DeviceName(Device device) { return device ? AsMic(device)->name : std::string(); }

AudioCaptureCalls::Device FakeMicrophones::Open(const char* name, uint32_t frequency, int format, int ringSamples) {
    const std::string wanted = name ? name : defaultName;
    bool listed = false;
    for (const std::string& n : names) listed = listed || n == wanted;
    // A name outside the list or a differing parameter gives null, and opens then does not count
    // the attempt.
    if (!listed || frequency != 12000 || format != 0x1101 || ringSamples != 1354) return nullptr;
    ++opens;
    Mic& mic = mics[wanted];
    // Opening a name again reuses its entry: the handle stays the same, but the device is stopped
    // and its waiting samples are gone.
    mic = Mic{wanted, false, {}};
    return AsDevice(&mic);
}

void FakeMicrophones::Close(Device device) {
    if (device) mics.erase(AsMic(device)->name);
}

void FakeMicrophones::Start(Device device) {
    if (device) AsMic(device)->started = true;
}

int FakeMicrophones::Available(Device device) {
    return device && AsMic(device)->started ? int(AsMic(device)->waiting.size()) : 0;
}

void FakeMicrophones::Take(Device device, int16_t* samples, int count) {
    Mic* mic = AsMic(device);
    // A queue shorter than count ends the loop early and leaves the rest of samples untouched.
    for (int i = 0; i < count && !mic->waiting.empty(); ++i) {
        samples[i] = mic->waiting.front();
        mic->waiting.pop_front();
    }
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    // A command that could not be started gives the same empty string as one that printed nothing.
    return out;
}

std::vector<int16_t> Sine(int64_t first, int count, double hertz, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(std::max(count, 0)));
    // The phase comes from first + i, so consecutive blocks join without a jump. At 3,000 Hz
    // sample 1 is a quarter turn in and equals the amplitude.
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hertz * double(first + i) / 12000.0)));
    return samples;
}

}  // namespace AudioTest
