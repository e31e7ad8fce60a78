#pragma once
// The helper-graph calculation of one tool, on a thread the tool owns. The frame thread hands
// over the skeleton manager and the nodes (taken from the project on the frame thread); the
// thread holds the tool's mutex for the whole run, so the tool's mode changes are dropped
// meanwhile, and leaves its result for the frame thread to take. Destruction waits for the
// run in hand (one rebuild of the graph, bounded by the node count) and drops its result.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SWCManager;

class HelperGraphCalculation {
public:
    explicit HelperGraphCalculation(std::mutex& toolMutex) : m_toolMutex(toolMutex) {}
    ~HelperGraphCalculation();
    HelperGraphCalculation(const HelperGraphCalculation&) = delete;
    HelperGraphCalculation& operator=(const HelperGraphCalculation&) = delete;

    // Starts a run; returns once the thread holds the tool's mutex. False while one runs.
    bool Start(std::shared_ptr<SWCManager> skeleton, std::vector<std::vector<double>> nodes);
    // True from Start until the run has let go of the mutex.
    bool IsCalculating() const { return m_calculating.load(); }
    // The finished run's connection count and manager, once; false while running or when
    // nothing is waiting.
    bool TakeResult(int64_t& connections, std::shared_ptr<SWCManager>& skeleton);
    // Forgets the result of the run in hand (a reset or a closed project).
    void Drop() { m_dropped = true; }
    // Waits for the run in hand, if any.
    void Join();

private:
    void Run(std::shared_ptr<SWCManager> skeleton, std::vector<std::vector<double>> nodes);

    std::mutex& m_toolMutex;
    std::atomic<bool> m_calculating{false};
    std::atomic<bool> m_dropped{false};
    std::mutex m_resultMutex;
    bool m_hasResult = false;
    int64_t m_connections = 0;
    std::shared_ptr<SWCManager> m_resultSkeleton;
    std::thread m_thread;
};
