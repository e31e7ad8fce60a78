/*
 * Exercises the task manager from both sides: workers run a task's work, and
 * ProcessMainThreadTasks later runs completions and posted functions on the thread that calls it.
 * Gate and BlockedManager hold a worker still so that pending tasks can be arranged without races,
 * and Trace records what ran. WaitUntilIdle covers the works only, so the tests pump after it
 * before they look for completions. Calls that could hang are run through std::async with a time
 * limit.
 */
#include "taskmanager/taskmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "debugprofiler/profiler.h"
#include "kzframework/kzdiagnostics.h"
#include "support/testsupport.h"
#include "taskmanager/steppedtaskmanager.h"

namespace {

using QvTest::LogRecorder;

// A latch that lets a test hold a worker inside a task until it says go.
class Gate {
public:
    // The flag changes under the mutex, so a waiter between its test and its sleep cannot miss it.
    // All waiters are woken, as several workers may stand at one gate. The gate never closes
    // again.
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }
    // The predicate ignores spurious wake-ups and lets a caller through at once when the gate was
    // opened earlier.
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};

// A thread-safe record of what ran, in order.
class Trace {
public:
    void Add(int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(value);
    }
    // Returns a copy made under the lock, so a test can compare it while workers go on adding.
    std::vector<int> Values() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_values;
};

// With the defaults the task has an empty completion and an empty name; such a task leaves nothing
// for the pump.
std::unique_ptr<Task> MakeTask(std::function<void()> work, std::function<void()> completion = {},
                               std::string name = {}) {
    return std::make_unique<Task>(std::move(work), std::move(completion), std::move(name));
}

// A one-worker manager whose worker sits in a blocking task until the gate opens, so that
// what is added meanwhile stays pending.
struct BlockedManager {
    // Sets the pool to one worker, then returns only when that worker is inside the blocking task.
    explicit BlockedManager(TaskManager& manager) : m_manager(manager) {
        m_manager.SetWorkerCount(1);
        std::promise<void> started;
        m_manager.AddTask(MakeTask([&] {
            started.set_value();
            m_gate.Wait();
        }));
        // Without this wait the blocking task might still be pending, where a task added to the
        // front would overtake it and ClearPendingTasks would drop it.
        started.get_future().wait();
    }
    // The blocking task waits on m_gate, a member of this object. Release must therefore be
    // called, and the worker must have left the task, before the object is destroyed.
    void Release() { m_gate.Open(); }

    TaskManager& m_manager;
    Gate m_gate;
};

// One core is left free: 8 gives 7. A count of 0, which std::thread::hardware_concurrency returns
// when it cannot tell, and a count of 1 both still give one worker.
TEST(TaskManagerTest, DefaultWorkerCountLeavesOneCoreButNeverNone) {
    // The sink is installed before the manager exists, so that the pool is known to the profiler
    // when it is looked up below.
    InstallProfilerSink();
    const struct {
        unsigned hardware;
        int32_t workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {8, 7}, {64, 63}};
    for (const auto& c : cases) EXPECT_EQ(TaskManager::DefaultWorkerCount(c.hardware), c.workers) << c.hardware;

    TaskManager manager;
    const auto ids = manager.GetWorkerThreadIds();
    EXPECT_EQ(static_cast<int32_t>(ids.size()), TaskManager::DefaultWorkerCount(std::thread::hardware_concurrency()));
    EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](uint32_t id) { return id == 0; }));
    const auto pools = Profiler::Instance().GetPools();
    ASSERT_EQ(pools.count("Task Manager"), 1u);
}

TEST(TaskManagerTest, OneWorkerRunsTasksInOrderAndFrontInsertionJumpsTheQueue) {
    TaskManager manager;
    Trace trace;
    BlockedManager blocked(manager);
    for (int i = 1; i <= 4; ++i) manager.AddTask(MakeTask([&, i] { trace.Add(i); }));
    // Each front insertion goes before everything pending: 100 lands ahead of 1, then 200 ahead of
    // 100, which gives 200, 100, 1, 2, 3, 4.
    manager.AddTaskToFront(MakeTask([&] { trace.Add(100); }));
    manager.AddTaskToFront(MakeTask([&] { trace.Add(200); }));
    blocked.Release();
    manager.WaitUntilIdle();
    EXPECT_EQ(trace.Values(), (std::vector<int>{200, 100, 1, 2, 3, 4}));
}

TEST(TaskManagerTest, CompletionsRunOnlyInThePumpOnTheCallingThreadInOrder) {
    TaskManager manager;
    manager.SetWorkerCount(1);
    Trace trace;
    std::atomic<int> completionsOffPump{0};
    // True only around the pump call, so a completion run at another time is counted even if it
    // runs on the right thread.
    std::atomic<bool> pumping{false};
    const auto pumpThread = std::this_thread::get_id();
    for (int i = 0; i < 20; ++i) {
        manager.AddTask(MakeTask([&, i] { trace.Add(i); },
                                 [&, i] {
                                     if (!pumping || std::this_thread::get_id() != pumpThread) ++completionsOffPump;
                                     trace.Add(1000 + i);
                                 }));
    }
    manager.AddTask(MakeTask([&] { trace.Add(-1); }));  // no completion: gone after its work
    manager.WaitUntilIdle();
    EXPECT_EQ(trace.Values().size(), 21u) << "no completion may run before the pump";

    pumping = true;
    manager.ProcessMainThreadTasks();
    pumping = false;
    EXPECT_EQ(completionsOffPump.load(), 0);
    // The 20 works and the one task without a completion fill places 0 to 20; the completions
    // follow at 21 to 40, so completion i stands at 21 + i with the value 1000 + i.
    const auto values = trace.Values();
    ASSERT_EQ(values.size(), 41u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(values[21 + i], 1000 + i);

    manager.ProcessMainThreadTasks();
    EXPECT_EQ(trace.Values().size(), 41u) << "each completion runs once";
}

TEST(TaskManagerTest, PostedFunctionsRunAfterCompletionsInPostOrder) {
    TaskManager manager;
    Trace trace;
    // The posts are made before the task is even added, yet its completion comes first in the
    // trace: the pump runs completions before posted functions, whatever order they arrived in.
    for (int i = 0; i < 3; ++i) manager.PostToMainThread([&, i] { trace.Add(i); });
    manager.AddTask(MakeTask([] {}, [&] { trace.Add(50); }));
    // The work has to finish first, as only then is its completion ready for the pump.
    manager.WaitUntilIdle();
    manager.ProcessMainThreadTasks();
    EXPECT_EQ(trace.Values(), (std::vector<int>{50, 0, 1, 2}));
}

// The frame thread sleeps between frames and is woken by work for it: a posted function and a
// finished task with a completion call the waker (a task without one does not); once the work
// is pumped none is waiting; a removed waker is called no more.
TEST(TaskManagerTest, WorkForTheFrameThreadCallsTheWaker) {
    TaskManager manager;
    manager.SetWorkerCount(1);
    std::atomic<int> wakes{0};
    manager.SetMainThreadWaker([&] { ++wakes; });
    struct Case {
        const char* what;
        std::function<void()> queue;
        int wakes;
    };
    const Case cases[] = {
        {"a posted function", [&] { manager.PostToMainThread([] {}); }, 1},
        {"a task with a completion", [&] { manager.AddTask(MakeTask([] {}, [] {})); }, 1},
        {"a task without one", [&] { manager.AddTask(MakeTask([] {})); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wakes = 0;
        c.queue();
        // The count is compared right after this returns, so the worker must have called the waker
        // before the manager counts as idle.
        manager.WaitUntilIdle();
        EXPECT_EQ(wakes.load(), c.wakes);
        EXPECT_EQ(manager.HasMainThreadWork(), c.wakes > 0);
        // Empties the queues, so that each case starts with no work left over from the one before.
        manager.ProcessMainThreadTasks();
        EXPECT_FALSE(manager.HasMainThreadWork());
    }
    // An empty function removes the waker. Posting still queues the function, and the pump below
    // takes it without anyone having been woken.
    manager.SetMainThreadWaker({});
    wakes = 0;
    manager.PostToMainThread([] {});
    EXPECT_EQ(wakes.load(), 0);
    manager.ProcessMainThreadTasks();
}

TEST(TaskManagerTest, CallbacksMayPostToTheirOwnManagerWithoutDeadlock) {
    TaskManager manager;
    Trace trace;
    // In the first pump the completion gives 1 and posts 3 behind the function already posted, so
    // 2 and 3 follow. The second pump runs the new task's completion, 4, before the posted 5.
    manager.AddTask(MakeTask([] {},
                             [&] {
                                 trace.Add(1);
                                 manager.PostToMainThread([&] { trace.Add(3); });
                                 manager.AddTask(MakeTask([] {}, [&] { trace.Add(4); }));
                             }));
    manager.PostToMainThread([&] {
        trace.Add(2);
        manager.PostToMainThread([&] { trace.Add(5); });
    });
    manager.WaitUntilIdle();

    // The callbacks call back into the manager while it is pumping. Were a lock held around them,
    // the pump would never return, so it runs on another thread and a hang shows as a timeout.
    auto pump = std::async(std::launch::async, [&] {
        manager.ProcessMainThreadTasks();
        manager.WaitUntilIdle();
        manager.ProcessMainThreadTasks();
    });
    ASSERT_EQ(pump.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "pump deadlocked";
    // A function posted by a completion joins the same pump's posted phase; what a posted
    // function posts, and the completion of a task added meanwhile, wait for the next pump.
    EXPECT_EQ(trace.Values(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(TaskManagerTest, ExceptionsAreLoggedWithContextAndWorkGoesOn) {
    LogRecorder log;
    TaskManager manager("Thrower");
    manager.SetWorkerCount(1);
    Trace trace;
    // A failing work does not cancel its completion: 1 is still recorded. The name goes into the
    // message, so that the log tells which task failed.
    manager.AddTask(MakeTask([] { throw std::runtime_error("disk on fire"); }, [&] { trace.Add(1); }, "load block"));
    // Calling an empty std::function throws std::bad_function_call, so a task without work is
    // logged like one that fails.
    manager.AddTask(MakeTask({}, {}, "empty work"));
    // An int is no std::exception and carries no text, which is why the log can say only that the
    // exception is unknown.
    manager.AddTask(MakeTask([] { throw 7; }));
    manager.AddTask(MakeTask([&] { trace.Add(2); }, [] { throw std::logic_error("bad completion"); }));
    manager.PostToMainThread([] { throw std::runtime_error("bad post"); });
    manager.PostToMainThread([&] { trace.Add(3); });
    manager.WaitUntilIdle();
    manager.ProcessMainThreadTasks();

    // 2 comes from a worker before the pump begins; the pump then adds 1 from the completion and 3
    // from the last posted function.
    EXPECT_EQ(trace.Values(), (std::vector<int>{2, 1, 3}))
        << "the failed task still completes, and everything after a failure runs";
    const std::string text = log.Text();
    for (const char* expected : {"Task manager \"Thrower\": the work of task \"load block\" threw an exception "
                                 "(disk on fire); going on",
                                 "\"empty work\" threw an exception (bad_function_call)",
                                 "(unknown exception)", "the completion of task threw an exception (bad completion)",
                                 "a function posted to the frame thread threw an exception (bad post)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(TaskManagerTest, WaitUntilIdleReturnsAtOnceWhenNothingIsPending) {
    TaskManager manager;
    manager.AddTask(MakeTask([] {}, [] {}));
    manager.WaitUntilIdle();
    manager.WaitUntilIdle();  // a completion still waits for the pump: no matter

    TaskManager idle;
    // Waits on a second manager that never had a task, so no finished work is there to wake the
    // waiter; it has to see for itself that nothing is pending.
    auto wait = std::async(std::launch::async, [&] { idle.WaitUntilIdle(); });
    EXPECT_EQ(wait.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(TaskManagerTest, ClearPendingTasksLetsTheRunningTaskFinish) {
    TaskManager manager;
    Trace trace;
    BlockedManager blocked(manager);
    for (int i = 0; i < 5; ++i) manager.AddTask(MakeTask([&, i] { trace.Add(i); }));
    // The worker is held in the blocking task, so all five tasks are still pending here and none
    // can slip through before the list is cleared. The task added later shows that clearing does
    // not stop the worker.
    manager.ClearPendingTasks();
    blocked.Release();
    manager.WaitUntilIdle();
    EXPECT_TRUE(trace.Values().empty());
    manager.AddTask(MakeTask([&] { trace.Add(9); }));
    manager.WaitUntilIdle();
    EXPECT_EQ(trace.Values(), std::vector<int>{9});
}

TEST(TaskManagerTest, ZeroWorkersKeepTasksPendingUntilWorkersReturn) {
    TaskManager manager;
    std::atomic<int> runs{0};
    // Zero and negative counts both mean no workers. Each round adds one task, and both outlive
    // the later changes of the count, so two runs are expected once workers return. StopWorkers
    // differs: it drops what is pending.
    for (int32_t count : {0, -3}) {
        manager.SetWorkerCount(count);
        EXPECT_TRUE(manager.GetWorkerThreadIds().empty());
        manager.AddTask(MakeTask([&] { ++runs; }));
        // Gives a worker that should not exist time to take the task and be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(runs.load(), 0);
    }
    manager.SetWorkerCount(2);
    manager.WaitUntilIdle();
    EXPECT_EQ(runs.load(), 2);
}

// Growing keeps the running workers and starts only the difference; every one of them then
// takes work. A finished task's completion goes as with any change of the count, and
// shrinking starts the workers anew.
TEST(TaskManagerTest, APoolSizedWhenMadeKeepsItsWorkersWhenSetToThatSize) {
    // At construction a count below 1 gives one worker, whereas SetWorkerCount takes 0 or less as
    // none.
    const struct {
        int32_t asked;
        size_t workers;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases) {
        TaskManager manager("Sized", c.asked);
        const std::vector<uint32_t> ids = manager.GetWorkerThreadIds();
        ASSERT_EQ(ids.size(), c.workers) << c.asked;
        EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](uint32_t id) { return id == 0; })) << c.asked;
        // Set to the size it has, as a conversion does when it begins: the same threads.
        manager.SetWorkerCount(int32_t(c.workers));
        EXPECT_EQ(manager.GetWorkerThreadIds(), ids) << c.asked;
        std::atomic<int> ran{0};
        for (int i = 0; i < 8; ++i) manager.AddTask(MakeTask([&] { ++ran; }));
        manager.WaitUntilIdle();
        EXPECT_EQ(ran.load(), 8) << c.asked;
    }
}

TEST(TaskManagerTest, GrowingKeepsRunningWorkersAndAllOfThemWork) {
    TaskManager manager;
    manager.SetWorkerCount(2);
    const std::vector<uint32_t> before = manager.GetWorkerThreadIds();
    ASSERT_EQ(before.size(), 2u);
    Trace trace;
    // Leaves a finished task whose completion has not been pumped, so the growth below has one to
    // drop.
    manager.AddTask(MakeTask([] {}, [&] { trace.Add(1); }));
    manager.WaitUntilIdle();

    manager.SetWorkerCount(4);
    const std::vector<uint32_t> after = manager.GetWorkerThreadIds();
    ASSERT_EQ(after.size(), 4u);
    // Kept workers stay at the front in their old order, and new ones are added behind them.
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + 2), before);
    for (uint32_t id : after) EXPECT_NE(id, 0u);
    manager.ProcessMainThreadTasks();
    EXPECT_TRUE(trace.Values().empty()) << "a change of the count drops completions not yet run";

    // Four tasks that only end once all four run at once: four workers take work.
    std::atomic<int> running{0};
    // Each task adds itself to the count and waits; the fourth opens the gate for all. With only
    // three workers taking tasks the count would stop at 3 and the wait below would time out.
    Gate allRunning;
    for (int i = 0; i < 4; ++i)
        manager.AddTask(MakeTask([&] {
            if (++running == 4) allRunning.Open();
            allRunning.Wait();
        }));
    auto idle = std::async(std::launch::async, [&] { manager.WaitUntilIdle(); });
    ASSERT_EQ(idle.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    manager.SetWorkerCount(1);
    const std::vector<uint32_t> shrunk = manager.GetWorkerThreadIds();
    ASSERT_EQ(shrunk.size(), 1u);
    manager.AddTask(MakeTask([&] { trace.Add(2); }));
    manager.WaitUntilIdle();
    // The single value also shows that the completion dropped by the growth did not come back.
    EXPECT_EQ(trace.Values(), std::vector<int>{2});
}

TEST(TaskManagerTest, StopWorkersDropsFinishedCompletionsAndPendingTasks) {
    TaskManager manager;
    Trace trace;
    manager.SetWorkerCount(1);
    // These works finish, but their completions stay queued, so the stop meets both finished tasks
    // and, further down, a pending one.
    for (int i = 0; i < 3; ++i) manager.AddTask(MakeTask([] {}, [&, i] { trace.Add(i); }));
    manager.WaitUntilIdle();
    {
        BlockedManager blocked(manager);
        manager.AddTask(MakeTask([&] { trace.Add(99); }));
        // The stop has to wait for the task held at the gate, and only this thread opens that
        // gate, so it cannot be called here directly.
        auto stop = std::async(std::launch::async, [&] { manager.StopWorkers(); });
        manager.WaitUntilIdle();  // returns once the stop has begun and emptied the pending list
        blocked.Release();
        // The stop must be over before this scope ends, because the blocking task uses the gate
        // inside `blocked`.
        ASSERT_EQ(stop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    manager.ProcessMainThreadTasks();
    EXPECT_TRUE(trace.Values().empty()) << "completions of a stopped manager never run";
    EXPECT_TRUE(manager.GetWorkerThreadIds().empty());

    // StopWorkers is not final: setting a count starts workers again.
    manager.SetWorkerCount(1);
    manager.AddTask(MakeTask([] {}, [&] { trace.Add(7); }));
    manager.WaitUntilIdle();
    manager.ProcessMainThreadTasks();
    EXPECT_EQ(trace.Values(), std::vector<int>{7}) << "restarted workers work as before";
}

TEST(TaskManagerTest, ControlCallsFromOwnWorkerAreRefused) {
    LogRecorder log;
    TaskManager manager("Self");
    manager.SetWorkerCount(1);
    manager.AddTask(MakeTask([&] {
        // A worker that carried out either call would have to wait for its own thread to end. Both
        // are refused with a log message, and the pool keeps its one worker.
        manager.SetWorkerCount(3);
        manager.StopWorkers();
    }));
    manager.WaitUntilIdle();
    EXPECT_EQ(manager.GetWorkerThreadIds().size(), 1u);
    EXPECT_TRUE(log.Contains("SetWorkerCount was called from one of its own workers")) << log.Text();
    EXPECT_TRUE(log.Contains("StopWorkers was called from one of its own workers")) << log.Text();
}

TEST(TaskManagerTest, ManyProducersAndWorkersLoseNothing) {
    TaskManager manager;
    manager.SetWorkerCount(4);
    constexpr int k_producers = 4;
    constexpr int k_tasksEach = 500;
    std::atomic<int> works{0};
    // A plain int is enough, since completions run inside the pump and only this thread pumps.
    int completions = 0;  // frame thread only
    std::vector<std::thread> producers;
    for (int p = 0; p < k_producers; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < k_tasksEach; ++i) {
                auto task = MakeTask([&] { ++works; }, [&] { ++completions; });
                // Both ends of the list are used at once: i = 0, 7, ... 497 sends 72 of each
                // producer's 500 tasks to the front.
                if (i % 7 == 0)
                    manager.AddTaskToFront(std::move(task));
                else
                    manager.AddTask(std::move(task));
            }
        });
    }
    // The frame thread pumps while the producers run.
    for (int frame = 0; frame < 50; ++frame) manager.ProcessMainThreadTasks();
    // Joining comes before the wait, because the manager can be idle for a moment while a producer
    // still has tasks to add.
    for (auto& producer : producers) producer.join();
    manager.WaitUntilIdle();
    // Takes the completions that the 50 pumps above came too early for, so both totals reach 4 *
    // 500 = 2000.
    manager.ProcessMainThreadTasks();
    EXPECT_EQ(works.load(), k_producers * k_tasksEach);
    EXPECT_EQ(completions, k_producers * k_tasksEach);
}

TEST(TaskManagerTest, WorkersReportTheirStateToTheProfiler) {
    InstallProfilerSink();
    TaskManager manager("Reporting");
    manager.SetWorkerCount(1);
    std::promise<void> started;
    Gate gate;
    manager.AddTask(MakeTask([&] {
        started.set_value();
        gate.Wait();
    }));
    // The worker is now inside the task and stays there until the gate opens, so its state can be
    // read without a race.
    started.get_future().wait();
    const int worker = static_cast<int>(manager.GetWorkerThreadIds().at(0));
    EXPECT_EQ(Profiler::Instance().GetThreadState(worker), KZ::Diagnostics::Working);
    EXPECT_EQ(Profiler::Instance().GetPools().at("Reporting"), std::vector<int>{worker});
    gate.Open();
    manager.WaitUntilIdle();
    manager.StopWorkers();
    // The id was saved while the worker ran; its last reported state can still be looked up after
    // the thread has ended.
    EXPECT_EQ(Profiler::Instance().GetThreadState(worker), KZ::Diagnostics::Waiting);
}

TEST(TaskManagerTest, ProcessWideInstanceIsShared) {
    TaskManager& instance = TaskManager::GetInstance();
    EXPECT_EQ(&instance, &TaskManager::GetInstance());
    std::atomic<bool> ran{false};
    instance.AddTask(MakeTask([&] { ran = true; }));
    // The shared instance outlives this test, so the task must be done before `ran` goes out of
    // scope.
    instance.WaitUntilIdle();
    EXPECT_TRUE(ran.load());
}

TEST(SteppedTaskManagerTest, HandsBackOneCompletionAndOnePostPerCall) {
    SteppedTaskManager manager;
    manager.SetWorkerCount(1);  // completions queue in the order the works finish
    TaskManager& base = manager;
    Trace trace;
    for (int i = 0; i < 3; ++i) manager.AddTask(MakeTask([] {}, [&, i] { trace.Add(i); }));
    manager.WaitUntilIdle();
    for (int i = 0; i < 2; ++i) manager.PostToMainThread([&, i] { trace.Add(10 + i); });

    // Three completions and two posts are handed out in pairs: 0 with 10, then 1 with 11, then 2
    // alone. The fourth call finds nothing and leaves the trace as it was.
    const std::vector<std::vector<int>> expected = {{0, 10}, {0, 10, 1, 11}, {0, 10, 1, 11, 2}, {0, 10, 1, 11, 2}};
    for (const auto& afterCall : expected) {
        base.ProcessMainThreadTasks();  // virtual: the stepped pump
        EXPECT_EQ(trace.Values(), afterCall);
    }
}

}  // namespace
