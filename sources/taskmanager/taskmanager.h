#pragma once
// A pool of worker threads with one pending list, plus the frame-thread lists of finished
// tasks whose completion is still to run and of functions posted to the frame thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "taskmanager/task.h"

class TaskManager {
public:
    // Starts DefaultWorkerCount(hardware concurrency) workers. The name labels the pool in
    // the profiler and in the log.
    explicit TaskManager(std::string name = "Task Manager");
    // Starts `workers` workers (at least one): a pool that knows its size from the start
    // starts no threads only to join them again when it is resized.
    TaskManager(std::string name, int32_t workers);
    // Stops the workers; posted functions still queued are dropped without running.
    virtual ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // The process-wide pool, created on first use.
    static TaskManager& GetInstance();
    // Hardware concurrency minus one, and never fewer than one (also when it is unknown, 0).
    static int32_t DefaultWorkerCount(unsigned hardwareConcurrency);
    // The cores this process may run on (its CPU affinity, which taskset and container limits
    // narrow), at least one; the hardware thread count where the affinity cannot be read.
    static int32_t UsableCoreCount();

    // Appends a task and wakes one worker. While the workers are being stopped the task is
    // destroyed unrun.
    void AddTask(std::unique_ptr<Task> task);
    // As AddTask, but the task is the next one taken.
    void AddTaskToFront(std::unique_ptr<Task> task);
    // Queues a function for the frame thread's next ProcessMainThreadTasks.
    void PostToMainThread(std::function<void()> function);

    // The frame-thread pump: runs the completions of finished tasks, then the posted
    // functions, oldest first. Work added while it runs waits for the next call, so a
    // completion may post to this manager freely.
    virtual void ProcessMainThreadTasks();
    // Completions and posted functions the pump has run so far: a frame after which it did
    // not grow ran none (an IPC request, a finished load, anything a worker handed back).
    uint64_t GetMainThreadRunCount() const { return m_mainThreadRuns.load(std::memory_order_relaxed); }
    // Whether completions or posted functions wait for the pump.
    bool HasMainThreadWork() const;
    // The frame thread may sleep between frames: it installs `waker`, which is called (on the
    // thread that queued it) whenever a completion or a posted function arrives, so that the
    // work runs at once. An empty function removes it; once this returns the old one is no
    // longer running or called.
    void SetMainThreadWaker(std::function<void()> waker);

    // Blocks until nothing is pending and no worker runs a task (or the workers are being
    // stopped). Completions not yet pumped do not count.
    void WaitUntilIdle();
    // Destroys every task not yet started; running tasks finish.
    void ClearPendingTasks();
    // Sets the workers to `count` (none for 0 or less): waits until the manager is idle and
    // drops what is pending and the completions not yet run, as a stop does. Growing keeps
    // the running workers and starts the difference; otherwise all are replaced. Not from a
    // worker of this manager.
    void SetWorkerCount(int32_t count);
    // Discards pending and finished tasks and joins every worker. Not from a worker of this
    // manager.
    void StopWorkers();

    std::vector<uint32_t> GetWorkerThreadIds() const;
    int32_t GetWorkerCount() const;
    const std::string& GetName() const { return m_name; }

protected:
    // Take the oldest finished task or posted function out of its list; empty when none.
    std::unique_ptr<Task> TakeCompletion();
    std::function<void()> TakePosted();
    // Run one item on the frame thread, logging what it throws.
    void RunCompletion(Task& task);
    void RunPosted(std::function<void()>& function);

private:
    void Enqueue(std::unique_ptr<Task> task, bool atFront);
    void WorkerLoop(size_t index);
    void StopWorkersLocked();
    bool CalledFromOwnWorker(const char* operation) const;
    void WakeMainThread();

    const std::string m_name;
    const std::string m_logOwner;

    mutable std::mutex m_completionMutex;
    std::deque<std::unique_ptr<Task>> m_completions;
    mutable std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
    std::atomic<uint64_t> m_mainThreadRuns{0};
    std::mutex m_wakerMutex;
    std::function<void()> m_waker;

    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_activeWorkers{0};

    mutable std::mutex m_queueMutex;  // the pending list, worker ids and both conditions
    std::deque<std::unique_ptr<Task>> m_pending;
    std::condition_variable m_workCondition;
    std::condition_variable m_idleCondition;
    std::vector<uint32_t> m_workerIds;
    size_t m_startedWorkers = 0;

    std::mutex m_controlMutex;  // one SetWorkerCount or StopWorkers at a time
    std::vector<std::thread> m_workers;
};
