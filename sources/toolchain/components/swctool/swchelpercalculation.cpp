/*
 * Rebuilds a skeleton's helper graph on a worker thread and keeps the outcome until it is
 * collected. Start launches the worker, Run computes and stores, and TakeResult hands the outcome
 * over once. Two atomic flags tell whether a run is active and whether its result is still wanted,
 * while a separate mutex guards the stored result.
 */
#include "toolchain/components/swctool/swchelpercalculation.h"

#include <future>
#include <utility>

#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"

HelperGraphCalculation::~HelperGraphCalculation() {
    // Set before the wait, so that a run still computing finds it and stores nothing.
    m_dropped = true;
    Join();
}

void HelperGraphCalculation::Join() {
    if (m_thread.joinable()) m_thread.join();
}

// The caller must not hold the tool's mutex: Start waits until the worker has locked it, which
// would then never happen.
bool HelperGraphCalculation::Start(std::shared_ptr<SWCManager> skeleton, std::vector<std::vector<double>> nodes) {
    if (!skeleton || m_calculating.load()) return false;
    // The last run has ended (its flag is down): its thread finishes at once.
    Join();
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_hasResult = false;
        m_resultSkeleton.reset();
    }
    m_dropped = false;
    // Raised before the thread exists; set later, it could overwrite the worker's own reset and
    // stay up for good.
    m_calculating = true;
    std::promise<void> holding;
    std::future<void> started = holding.get_future();
    m_thread = std::thread([this, skeleton = std::move(skeleton), nodes = std::move(nodes),
                            holding = std::move(holding)]() mutable {
        std::unique_lock<std::mutex> lock(m_toolMutex);
        holding.set_value();
        Run(std::move(skeleton), std::move(nodes));
        // Released before the flag goes down, so whoever sees IsCalculating turn false no longer
        // finds this run holding the mutex.
        lock.unlock();
        m_calculating = false;
    });
    // Only the thread's start: from here on the tool's mode changes are dropped.
    started.wait();
    return true;
}

void HelperGraphCalculation::Run(std::shared_ptr<SWCManager> skeleton, std::vector<std::vector<double>> nodes) {
    int64_t connections = 0;
    try {
        skeleton->SetHelperNodes(std::move(nodes));
        connections = skeleton->RecalculateHelperGraph();
    } catch (const std::exception& e) {
        // The run still ends normally after this, with a result of 0 connections.
        Print(LogError, "The helper graph could not be calculated: %s", e.what());
    }
    std::lock_guard<std::mutex> lock(m_resultMutex);
    if (m_dropped) return;
    m_hasResult = true;
    m_connections = connections;
    m_resultSkeleton = std::move(skeleton);
}

bool HelperGraphCalculation::TakeResult(int64_t& connections, std::shared_ptr<SWCManager>& skeleton) {
    // A result may already be stored while the worker still holds the tool's mutex, so the flag
    // decides and not the result alone.
    if (m_calculating.load()) return false;
    std::lock_guard<std::mutex> lock(m_resultMutex);
    if (!m_hasResult) return false;
    m_hasResult = false;
    connections = m_connections;
    skeleton = std::move(m_resultSkeleton);
    return true;
}
