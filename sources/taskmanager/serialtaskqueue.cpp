#include "taskmanager/serialtaskqueue.h"

#include <system_error>

#include "kzframework/kzassert.h"
#include "kzframework/kzdiagnostics.h"
#include "taskmanager/runguarded.h"
#include "taskmanager/takeorwait.h"

namespace {

// The queue whose thread the caller is, if any.
thread_local const SerialTaskQueue* t_ownerOfThisThread = nullptr;

}  // namespace

SerialTaskQueue::SerialTaskQueue(std::string name)
    : m_name(std::move(name)), m_logOwner("Serial queue \"" + m_name + "\"") {
    try {
        m_thread = std::make_unique<std::thread>([this] { ThreadLoop(); });
    } catch (const std::system_error& error) {
        // Without a thread, added functions stay queued; the owner sees it in the log.
        Print(LogError, "%s: could not start its thread (%s)", m_logOwner.c_str(), error.what());
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idleCondition.wait(lock, [&] { return m_threadId != 0; });
    KZ::Diagnostics::RegisterThreadPool(m_name, {static_cast<int>(m_threadId.load())});
}

SerialTaskQueue::~SerialTaskQueue() {
    Stop();
    if (t_ownerOfThisThread == this && m_thread) {
        // Destroyed by one of its own functions: the thread cannot join itself. Letting it
        // go avoids terminating the process, but the owner has a bug to fix.
        Print(LogError, "%s: destroyed from its own thread; the thread is left to end alone", m_logOwner.c_str());
        m_thread->detach();
    }
}

void SerialTaskQueue::Add(std::function<void()> function) {
    if (!function) {
        QVWARN("%s: an empty function was added; ignored", m_logOwner.c_str());
        return;
    }
    if (m_stop) return;  // dropped unrun
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(function));
    }
    m_workCondition.notify_one();
}

void SerialTaskQueue::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idleCondition.wait(lock, [&] { return (m_queue.empty() && !m_busy) || m_stop; });
}

void SerialTaskQueue::Stop() {
    if (!m_thread) return;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
        m_stop = true;
        m_workCondition.notify_all();
    }
    m_idleCondition.notify_all();
    if (t_ownerOfThisThread == this) return;
    m_workCondition.notify_all();
    m_thread->join();
    m_thread.reset();
    m_stop = false;
}

std::vector<uint32_t> SerialTaskQueue::GetThreadIds() const { return {m_threadId.load()}; }

void SerialTaskQueue::ThreadLoop() {
    t_ownerOfThisThread = this;
    const uint32_t threadId = KZ::Diagnostics::CurrentThreadId();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = threadId;
    }
    m_idleCondition.notify_all();
    KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Waiting);

    while (!m_stop) {
        std::function<void()> function;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (TaskDetail::TakeOrWait(lock, m_queue, function, m_stop, m_idleCondition, m_workCondition))
                m_busy = true;
        }
        if (m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
            }
            m_idleCondition.notify_all();
            break;  // a function taken just as the stop began is dropped unrun
        }

        KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Working);
        TaskDetail::RunGuarded(function, m_logOwner, "a queued function");
        KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Waiting);
        function = nullptr;  // destroyed before Wait may return
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
        }
        m_idleCondition.notify_all();
    }
}
