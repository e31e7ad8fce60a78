#include "taskmanager/taskmanager.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "kzframework/kzassert.h"
#include "kzframework/kzdiagnostics.h"
#include "taskmanager/runguarded.h"
#include "taskmanager/takeorwait.h"

namespace {

// The manager whose worker the calling thread is, if any: joining from inside the pool
// would deadlock.
thread_local const TaskManager* t_ownerOfThisWorker = nullptr;

}  // namespace

TaskManager::TaskManager(std::string name)
    : TaskManager(std::move(name), DefaultWorkerCount(std::thread::hardware_concurrency())) {}

TaskManager::TaskManager(std::string name, int32_t workers)
    : m_name(std::move(name)), m_logOwner("Task manager \"" + m_name + "\"") {
    SetWorkerCount(std::max(workers, 1));
}

TaskManager::~TaskManager() {
    StopWorkers();
    // Pending tasks of a manager without workers, and posted functions, die unrun here.
}

TaskManager& TaskManager::GetInstance() {
    static TaskManager s_instance;
    return s_instance;
}

int32_t TaskManager::DefaultWorkerCount(unsigned hardwareConcurrency) {
    // One core is left to the frame thread; an unknown count (0) still gets a worker.
    if (hardwareConcurrency <= 1) return 1;
    return static_cast<int32_t>(hardwareConcurrency - 1);
}

int32_t TaskManager::UsableCoreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void TaskManager::AddTask(std::unique_ptr<Task> task) { Enqueue(std::move(task), false); }

void TaskManager::AddTaskToFront(std::unique_ptr<Task> task) { Enqueue(std::move(task), true); }

void TaskManager::Enqueue(std::unique_ptr<Task> task, bool atFront) {
    if (!task) {
        QVWARN("%s: a null task was added; ignored", m_logOwner.c_str());
        return;
    }
    if (m_stop) return;  // the task dies here, unrun
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (atFront)
            m_pending.push_front(std::move(task));
        else
            m_pending.push_back(std::move(task));
    }
    m_workCondition.notify_one();
}

void TaskManager::PostToMainThread(std::function<void()> function) {
    if (!function) {
        QVWARN("%s: an empty function was posted; ignored", m_logOwner.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(function));
    }
    WakeMainThread();
}

bool TaskManager::HasMainThreadWork() const {
    {
        std::lock_guard<std::mutex> lock(m_completionMutex);
        if (!m_completions.empty()) return true;
    }
    std::lock_guard<std::mutex> lock(m_postedMutex);
    return !m_posted.empty();
}

void TaskManager::SetMainThreadWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(m_wakerMutex);
    m_waker = std::move(waker);
}

void TaskManager::WakeMainThread() {
    std::lock_guard<std::mutex> lock(m_wakerMutex);
    if (m_waker) m_waker();
}

std::unique_ptr<Task> TaskManager::TakeCompletion() {
    std::lock_guard<std::mutex> lock(m_completionMutex);
    if (m_completions.empty()) return nullptr;
    std::unique_ptr<Task> task = std::move(m_completions.front());
    m_completions.pop_front();
    return task;
}

std::function<void()> TaskManager::TakePosted() {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    if (m_posted.empty()) return {};
    std::function<void()> function = std::move(m_posted.front());
    m_posted.pop_front();
    return function;
}

void TaskManager::RunCompletion(Task& task) {
    TaskDetail::RunGuarded([&] { task.RunCompletion(); }, m_logOwner, "the completion of task", task.GetName());
}

void TaskManager::RunPosted(std::function<void()>& function) {
    TaskDetail::RunGuarded(function, m_logOwner, "a function posted to the frame thread");
}

void TaskManager::ProcessMainThreadTasks() {
    // Both lists are taken whole and run without their locks, so a callback may add
    // tasks or post functions; what it adds runs on the next call.
    // Called every frame: with nothing to run it makes no list (an empty deque allocates).
    bool anyCompletion;
    {
        std::lock_guard<std::mutex> lock(m_completionMutex);
        anyCompletion = !m_completions.empty();
    }
    if (anyCompletion) {
        std::deque<std::unique_ptr<Task>> completions;
        {
            std::lock_guard<std::mutex> lock(m_completionMutex);
            completions.swap(m_completions);
        }
        m_mainThreadRuns.fetch_add(completions.size(), std::memory_order_relaxed);
        for (auto& task : completions) {
            RunCompletion(*task);
            task.reset();
        }
    }
    bool anyPosted;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        anyPosted = !m_posted.empty();
    }
    if (anyPosted) {
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard<std::mutex> lock(m_postedMutex);
            posted.swap(m_posted);
        }
        m_mainThreadRuns.fetch_add(posted.size(), std::memory_order_relaxed);
        for (auto& function : posted) {
            RunPosted(function);
            function = nullptr;
        }
    }
}

void TaskManager::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_idleCondition.wait(lock, [&] { return (m_pending.empty() && m_activeWorkers == 0) || m_stop; });
}

void TaskManager::ClearPendingTasks() {
    std::deque<std::unique_ptr<Task>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        dropped.swap(m_pending);
        m_workCondition.notify_all();
    }
    m_idleCondition.notify_all();
    // Destroyed outside the lock: a task's destructor may add tasks.
}

bool TaskManager::CalledFromOwnWorker(const char* operation) const {
    if (t_ownerOfThisWorker != this) return false;
    Print(LogError, "%s: %s was called from one of its own workers, which cannot join itself; refused",
          m_logOwner.c_str(), operation);
    return true;
}

void TaskManager::SetWorkerCount(int32_t count) {
    if (CalledFromOwnWorker("SetWorkerCount")) return;
    std::lock_guard<std::mutex> control(m_controlMutex);
    if (m_activeWorkers != 0) {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_idleCondition.wait(lock, [&] { return (m_pending.empty() && m_activeWorkers == 0) || m_stop; });
    }
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    const size_t kept = !m_workers.empty() && wanted >= m_workers.size() ? m_workers.size() : 0;
    std::deque<std::unique_ptr<Task>> dropped;
    if (kept > 0) {
        // Growing: the running workers stay and only the difference starts. A thread costs
        // a fraction of a millisecond to start and as much to join, on the thread that
        // opens a project or begins a conversion. What is queued goes as a restart drops it.
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            dropped.swap(m_pending);
        }
        std::lock_guard<std::mutex> lock(m_completionMutex);
        for (auto& task : m_completions) dropped.push_back(std::move(task));
        m_completions.clear();
    } else {
        StopWorkersLocked();
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_workerIds.resize(wanted, 0);
        m_startedWorkers = kept;
    }
    m_workers.reserve(wanted);
    for (size_t i = kept; i < wanted; ++i) {
        try {
            m_workers.emplace_back([this, i] { WorkerLoop(i); });
        } catch (const std::system_error& error) {
            Print(LogError, "%s: could not start worker %zu of %zu (%s); going on with %zu", m_logOwner.c_str(), i + 1,
                  wanted, error.what(), m_workers.size());
            break;
        }
    }
    std::vector<int> ids;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_idleCondition.wait(lock, [&] { return m_startedWorkers == m_workers.size(); });
        m_workerIds.resize(m_workers.size());
        ids.assign(m_workerIds.begin(), m_workerIds.end());
    }
    KZ::Diagnostics::RegisterThreadPool(m_name, ids);
}

void TaskManager::StopWorkers() {
    if (CalledFromOwnWorker("StopWorkers")) return;
    std::lock_guard<std::mutex> control(m_controlMutex);
    StopWorkersLocked();
}

void TaskManager::StopWorkersLocked() {
    if (m_workers.empty()) return;
    std::deque<std::unique_ptr<Task>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        dropped.swap(m_pending);
        m_stop = true;
        m_workCondition.notify_all();
    }
    m_idleCondition.notify_all();
    for (auto& worker : m_workers) {
        m_workCondition.notify_all();
        worker.join();
    }
    m_workers.clear();
    {
        // Cleared after the joins: a worker finishing just as the stop began may still
        // have queued its completion.
        std::lock_guard<std::mutex> lock(m_completionMutex);
        for (auto& task : m_completions) dropped.push_back(std::move(task));
        m_completions.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_workerIds.clear();
        m_startedWorkers = 0;
    }
    m_stop = false;
}

std::vector<uint32_t> TaskManager::GetWorkerThreadIds() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_workerIds;
}

int32_t TaskManager::GetWorkerCount() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return static_cast<int32_t>(m_workerIds.size());
}

void TaskManager::WorkerLoop(size_t index) {
    t_ownerOfThisWorker = this;
    const uint32_t threadId = KZ::Diagnostics::CurrentThreadId();
    // The thread's first allocation gives it an allocator arena of its own, which maps and
    // protects address space: each such change waits for every page fault in progress and
    // stalls the new ones, so the workers of a pool that all begin at once on fresh memory
    // queued behind each other's arenas. Made here, before the worker counts as started,
    // they are ready before the first task.
    void* volatile arena = std::malloc(1);
    std::free(arena);
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_workerIds[index] = threadId;
        ++m_startedWorkers;
    }
    m_idleCondition.notify_all();
    KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Waiting);

    while (!m_stop) {
        std::unique_ptr<Task> task;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            if (TaskDetail::TakeOrWait(lock, m_pending, task, m_stop, m_idleCondition, m_workCondition))
                ++m_activeWorkers;
        }
        if (m_stop) {
            if (task) {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                --m_activeWorkers;
            }
            m_idleCondition.notify_all();
            task.reset();  // taken just as the stop began: dropped unrun
            break;
        }

        KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Working);
        TaskDetail::RunGuarded([&] { task->Run(); }, m_logOwner, "the work of task", task->GetName());
        KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Waiting);

        // The completion is queued before the task stops counting as active, so a caller
        // that waited for idleness finds it on its next pump. A task whose work threw
        // still completes: owners count on their completions to finish their bookkeeping.
        if (task->HasCompletion() && !m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_completionMutex);
                m_completions.push_back(std::move(task));
            }
            WakeMainThread();
        }
        task.reset();  // destroyed outside every lock
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            --m_activeWorkers;
        }
        m_idleCondition.notify_all();
    }
    KZ::Diagnostics::SetThreadState(threadId, KZ::Diagnostics::Waiting);
}
