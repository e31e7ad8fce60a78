#pragma once
// The debug profiler's figures: thread pools and thread states, the memory budget's
// reserved total and limit. Workers report here whether or not a window shows them.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Profiler {
public:
    static Profiler& Instance();

    void RegisterThreadPool(const std::string& name, const std::vector<int>& threadIds);
    void SetThreadState(int threadId, uint8_t state);
    void SetReservedBytes(uint64_t bytes) { m_reservedBytes.store(bytes, std::memory_order_relaxed); }
    void SetCacheLimitBytes(uint64_t bytes) { m_cacheLimitBytes.store(bytes, std::memory_order_relaxed); }
    // Other names the same figures go by.
    void SetRamReserved(uint64_t bytes) { SetReservedBytes(bytes); }
    void SetCacheSizeReserved(uint64_t bytes) { SetCacheLimitBytes(bytes); }

    uint64_t GetReservedBytes() const { return m_reservedBytes.load(std::memory_order_relaxed); }
    uint64_t GetCacheLimitBytes() const { return m_cacheLimitBytes.load(std::memory_order_relaxed); }
    std::map<std::string, std::vector<int>> GetPools() const;
    // The state of a thread; 0 (waiting) for a thread that never reported.
    uint8_t GetThreadState(int threadId) const;
    std::map<int, uint8_t> GetThreadStates() const;

private:
    Profiler() = default;

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<int>> m_pools;
    std::map<int, uint8_t> m_threadStates;
    std::atomic<uint64_t> m_reservedBytes{0};
    std::atomic<uint64_t> m_cacheLimitBytes{0};
};

// The foundation reports its figures (thread states, reserved bytes, pools) through its
// diagnostics sink; this routes them to the profiler. The application calls it at start.
void InstallProfilerSink();
