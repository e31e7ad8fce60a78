/*
 * Carries texts from the threads that work on a command to the listener that forwards them, and
 * ends the command once. One mutex guards the queue, the claim and the two times, and the done
 * flag is only set while it is held. The helpers ending in Locked expect the caller to hold it
 * already.
 */
#include "ipc/ipccommand.h"

#include <algorithm>

void IPCCommand::PostMessage(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done.load()) return;
        m_messages.push_back(text);
    }
    m_changed.notify_all();
}

bool IPCCommand::HasMessage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_messages.empty();
}

std::string IPCCommand::PopMessage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messages.empty()) return {};
    std::string text = std::move(m_messages.front());
    m_messages.pop_front();
    return text;
}

bool IPCCommand::IsDone() const {
    // The flag is read before the queue: once it is true nothing more is queued, so an empty queue
    // stays empty.
    if (!m_done.load()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.empty();
}

bool IPCCommand::Finish(const std::string& lastText) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done.load()) return false;
        if (!lastText.empty()) m_messages.push_back(lastText);
        // Under the lock: a true flag and an empty queue mean every text has been taken.
        m_done.store(true);
    }
    m_changed.notify_all();
    return true;
}

bool IPCCommand::Claim() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done.load()) return false;
    m_claimed = true;
    m_frameNotice = Clock::time_point::max();
    return true;
}

void IPCCommand::AwaitFrame() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frameNotice = Clock::now() + m_services->frameNotice;
    }
    // The listener may be waiting with an earlier wake-up time.
    m_changed.notify_all();
}

bool IPCCommand::EnterFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameNotice = Clock::time_point::max();
    return !m_done.load();
}

bool IPCCommand::NoticeLocked(Clock::time_point now) {
    if (m_done.load() || now < m_frameNotice) return false;
    // Cleared before queuing, so one AwaitFrame gives at most one notice.
    m_frameNotice = Clock::time_point::max();
    m_messages.push_back(Ipc::k_frameWaitText);
    return true;
}

void IPCCommand::SetDeadline(Clock::time_point deadline, std::string text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deadline = deadline;
    m_deadlineText = std::move(text);
}

bool IPCCommand::ExpireLocked(Clock::time_point now) {
    if (m_done.load() || m_claimed || now < m_deadline) return false;
    m_messages.push_back(m_deadlineText);
    m_done.store(true);
    return true;
}

bool IPCCommand::WaitForWork(Clock::time_point until) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this] { return !m_messages.empty() || m_done.load(); };
    while (!ready()) {
        const Clock::time_point now = Clock::now();
        // Expiry goes first: when both times have passed, only the deadline's text is queued.
        if (ExpireLocked(now) || NoticeLocked(now)) return true;
        if (now >= until) return false;
        // With `until` 50 ms away, a notice due in 20 ms and no deadline, this sleeps about 20 ms
        // and the next round queues the notice. Early wake-ups just loop again.
        m_changed.wait_until(lock, std::min({until, m_deadline, m_frameNotice}));
    }
    return true;
}
