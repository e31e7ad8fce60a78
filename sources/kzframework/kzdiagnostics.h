#pragma once
// Figures the foundation reports for the debug profiler. The profiler lives higher up and
// installs its receivers here, so the foundation never depends on it.
#include <cstdint>
#include <string>
#include <vector>

namespace KZ {
namespace Diagnostics {

enum ThreadState : uint8_t { Waiting = 0, Working = 1, Throttled = 2 };

struct Sink {
    void (*setThreadState)(uint32_t threadId, uint8_t state) = nullptr;
    void (*setReservedBytes)(uint64_t bytes) = nullptr;
    void (*setCacheLimitBytes)(uint64_t bytes) = nullptr;
    void (*registerThreadPool)(const std::string& name, const std::vector<int>& threadIds) = nullptr;
};

// Installs the receivers (null members are skipped).
void SetSink(const Sink& sink);

// The runtime's id of the calling thread (gettid).
uint32_t CurrentThreadId();

void SetThreadState(uint32_t threadId, ThreadState state);
void SetReservedBytes(uint64_t bytes);
void SetCacheLimitBytes(uint64_t bytes);
void RegisterThreadPool(const std::string& name, const std::vector<int>& threadIds);

}  // namespace Diagnostics
}  // namespace KZ
