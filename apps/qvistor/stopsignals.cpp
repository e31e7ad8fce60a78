#include "apps/qvistor/stopsignals.h"

#include <pthread.h>

#include <cstdio>
#include <ctime>

namespace QvApp {

StopSignals::StopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    m_done.store(true);
    if (m_thread.joinable()) m_thread.join();
    // The signals stay blocked: one that comes while the process ends does not cut its
    // shutdown short.
}

void StopSignals::SetOnStop(std::function<void()> onStop) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onStop = std::move(onStop);
    if (m_onStop && m_received.load() != 0) m_onStop();
}

void StopSignals::Watch() {
    // Wakes every 100 ms to notice the end of the program.
    const timespec wait{0, 100 * 1000 * 1000};
    while (!m_done.load()) {
        const int signal = sigtimedwait(&m_signals, nullptr, &wait);
        if (signal <= 0) continue;
        const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        if (m_received.load() != 0) {
            printf("Already stopping (%s ignored)\n", name);
            fflush(stdout);
            continue;
        }
        m_received.store(signal);
        printf("Stopping on %s\n", name);
        fflush(stdout);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_onStop) m_onStop();
    }
}

}  // namespace QvApp
