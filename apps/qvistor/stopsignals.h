#pragma once
// SIGINT and SIGTERM as a request to stop, taken on a thread of their own: the engine then
// shuts down as it does when its window is closed (IPC clients answered, projects closed)
// instead of being killed. Construct before any thread starts, so that every thread inherits
// the blocked signals and none is killed by them.
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace QvApp {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // What a signal does, run on the watching thread (at once when one already came); empty
    // to do nothing more (before what it touches goes away).
    void SetOnStop(std::function<void()> onStop);
    // The signal that asked to stop, 0 while none did.
    int Received() const { return m_received.load(); }

private:
    void Watch();

    sigset_t m_signals;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_received{0};
    std::mutex m_mutex;
    std::function<void()> m_onStop;
    std::thread m_thread;
};

// Calls SetOnStop(onStop) now and clears it again when it goes out of scope.
class StopAction {
public:
    StopAction(StopSignals& signals, std::function<void()> onStop) : m_signals(signals) {
        m_signals.SetOnStop(std::move(onStop));
    }
    ~StopAction() { m_signals.SetOnStop(nullptr); }
    StopAction(const StopAction&) = delete;
    StopAction& operator=(const StopAction&) = delete;

private:
    StopSignals& m_signals;
};

}  // namespace QvApp
