#include "debugprofiler/profiler.h"

#include "kzframework/kzdiagnostics.h"

Profiler& Profiler::Instance() {
    static Profiler* s_instance = new Profiler();  // never destroyed: workers may report at exit
    return *s_instance;
}

void Profiler::RegisterThreadPool(const std::string& name, const std::vector<int>& threadIds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pools[name] = threadIds;
    for (int id : threadIds) m_threadStates[id] = 0;
}

void Profiler::SetThreadState(int threadId, uint8_t state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadStates[threadId] = state;
}

std::map<std::string, std::vector<int>> Profiler::GetPools() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pools;
}

uint8_t Profiler::GetThreadState(int threadId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_threadStates.find(threadId);
    return it == m_threadStates.end() ? 0 : it->second;
}

std::map<int, uint8_t> Profiler::GetThreadStates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadStates;
}

void InstallProfilerSink() {
    KZ::Diagnostics::Sink sink;
    sink.setThreadState = [](uint32_t id, uint8_t state) {
        Profiler::Instance().SetThreadState(static_cast<int>(id), state);
    };
    sink.setReservedBytes = [](uint64_t bytes) { Profiler::Instance().SetReservedBytes(bytes); };
    sink.setCacheLimitBytes = [](uint64_t bytes) { Profiler::Instance().SetCacheLimitBytes(bytes); };
    sink.registerThreadPool = [](const std::string& name, const std::vector<int>& ids) {
        Profiler::Instance().RegisterThreadPool(name, ids);
    };
    KZ::Diagnostics::SetSink(sink);
}
