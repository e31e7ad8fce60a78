// Task dispatch latency and throughput of TaskManager, beside in-run references: the
// cost of spawning and joining a std::thread, and a mutex/condition-variable round trip
// between two threads (the primitive a dispatch is built on).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <thread>
#include <vector>

#include "taskmanager/serialtaskqueue.h"
#include "taskmanager/taskmanager.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Nanoseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

// Takes the samples by value, so sorting leaves the caller's vector as it was. At least one sample
// is needed, because the middle element is read unconditionally. With an even count the upper of
// the two middle values is returned: 200 samples give index 100, the 101st smallest.
double Median(std::vector<int64_t> samples) {
    std::sort(samples.begin(), samples.end());
    return static_cast<double>(samples[samples.size() / 2]);
}

// From AddTask to the first instruction of the work, on an idle pool.
double DispatchLatencyNs(TaskManager& manager, int samples) {
    std::vector<int64_t> latencies;
    latencies.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        // -1 means the task has not started. A steady clock never runs backwards, so whatever the
        // task stores is zero or more and ends the spin below.
        std::atomic<int64_t> startedAt{-1};
        const Clock::time_point added = Clock::now();
        manager.AddTask(std::make_unique<Task>([&] { startedAt = Nanoseconds(added, Clock::now()); }));
        // Spins instead of blocking, so this thread is already running when the task starts. The
        // figure is unaffected by how soon the loop notices, since the task itself reads the
        // clock.
        while (startedAt.load(std::memory_order_acquire) < 0) {
        }
        latencies.push_back(startedAt.load());
        // The value is stored from inside the task, so the worker may still be finishing it.
        // Waiting here lets the next sample start from an idle pool.
        manager.WaitUntilIdle();
    }
    return Median(latencies);
}

// A condition-variable ping-pong: one wake-up of a waiting thread, there and back.
double CondvarRoundTripNs(int samples) {
    std::mutex mutex;
    std::condition_variable condition;
    int turn = 0;  // 1: the partner's move, 2: ours
    bool done = false;
    std::thread partner([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The predicate is checked before sleeping, so a turn set before this thread first
            // gets the mutex is still seen. While it sleeps the mutex is free, which lets the
            // other side take its move.
            condition.wait(lock, [&] { return turn == 1 || done; });
            if (done) return;
            turn = 2;
            condition.notify_all();
        }
    });
    std::vector<int64_t> trips;
    trips.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        // The clock starts before the mutex is taken, so a sample covers locking, both
        // notifications and both wake-ups.
        const Clock::time_point start = Clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        turn = 1;
        condition.notify_all();
        // The partner cannot answer until this wait releases the mutex. Testing for turn 2 also
        // sends a spurious wake-up back to sleep.
        condition.wait(lock, [&] { return turn == 2; });
        trips.push_back(Nanoseconds(start, Clock::now()));
    }
    {
        // Setting the flag under the mutex keeps it from falling between the partner's check of
        // its predicate and its going to sleep, where the notification would be lost and the join
        // would hang.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    condition.notify_all();
    partner.join();
    return Median(trips);
}

// Each thread is joined in the statement that creates it, so only one exists at a time and a
// sample spans creation, its single increment and the join.
double ThreadSpawnJoinNs(int samples) {
    std::vector<int64_t> costs;
    costs.reserve(samples);
    std::atomic<int> sink{0};
    for (int i = 0; i < samples; ++i) {
        const Clock::time_point start = Clock::now();
        std::thread([&] { sink.fetch_add(1, std::memory_order_relaxed); }).join();
        costs.push_back(Nanoseconds(start, Clock::now()));
    }
    return Median(costs);
}

// Tiny tasks from one producer through every worker; returns tasks per second.
double TasksPerSecond(TaskManager& manager, int tasks) {
    // The tasks hold a reference to this local, so the function must not return before the pool is
    // idle. The loop index is captured by value because it changes while tasks are still queued.
    std::atomic<int64_t> sum{0};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < tasks; ++i)
        manager.AddTask(std::make_unique<Task>([&sum, i] { sum.fetch_add(i & 7, std::memory_order_relaxed); }));
    manager.WaitUntilIdle();
    // The time covers both adding the tasks and draining them: 400000 tasks in 0.5 s would give
    // 800000 per second.
    const double seconds = static_cast<double>(Nanoseconds(start, Clock::now())) / 1e9;
    return tasks / seconds;
}

// About 20 us of arithmetic: a task big enough that the pool, not the queue, sets the pace.
uint64_t Work(uint64_t seed) {
    uint64_t x = seed | 1;
    // Each step needs the previous x, so the multiplications form one dependent chain. Overflow is
    // intended: unsigned arithmetic wraps modulo 2^64.
    for (int i = 0; i < 20000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

// Returns {pool tasks per second, the same work inline on this thread per second}.
std::pair<double, double> WorkTasksPerSecond(TaskManager& manager, int tasks) {
    // XOR gives the same result in whatever order the workers finish, so the pool's value can be
    // compared with the inline loop's.
    std::atomic<uint64_t> sink{0};
    Clock::time_point start = Clock::now();
    for (int i = 0; i < tasks; ++i)
        manager.AddTask(std::make_unique<Task>([&sink, i] { sink.fetch_xor(Work(i), std::memory_order_relaxed); }));
    manager.WaitUntilIdle();
    const double poolSeconds = static_cast<double>(Nanoseconds(start, Clock::now())) / 1e9;
    start = Clock::now();
    uint64_t inlineSink = 0;
    for (int i = 0; i < tasks; ++i) inlineSink ^= Work(i);
    const double inlineSeconds = static_cast<double>(Nanoseconds(start, Clock::now())) / 1e9;
    // Besides checking the two runs against each other, this uses the inline result, so the
    // compiler cannot drop that loop as dead code.
    if (inlineSink != sink.load()) std::printf("mismatch between pool and inline results\n");
    return {tasks / poolSeconds, tasks / inlineSeconds};
}

double SerialFunctionsPerSecond(int functions) {
    SerialTaskQueue queue("bench");
    // A plain integer, unlike the atomics above: this relies on the queue running its functions
    // one after another, and on Wait returning before the variable goes out of scope.
    int64_t sum = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < functions; ++i) queue.Add([&sum, i] { sum += i & 7; });
    queue.Wait();
    const double seconds = static_cast<double>(Nanoseconds(start, Clock::now())) / 1e9;
    return functions / seconds;
}

}  // namespace

int main() {
    // hardware_concurrency may return 0 when the count is unknown; the lower bound keeps the pool
    // at one worker or more.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    constexpr int k_latencySamples = 5000;
    constexpr int k_tasks = 400000;

    TaskManager oneWorker("bench one worker");
    oneWorker.SetWorkerCount(1);
    TaskManager allCores("bench all cores");
    allCores.SetWorkerCount(static_cast<int32_t>(cores));

    // The result is dropped; these rounds only keep first-use costs out of the measured median.
    DispatchLatencyNs(oneWorker, 200);  // warm-up
    const double latency = DispatchLatencyNs(oneWorker, k_latencySamples);
    const double condvar = CondvarRoundTripNs(k_latencySamples);
    const double spawn = ThreadSpawnJoinNs(2000);
    TasksPerSecond(allCores, 20000);  // warm-up
    const double throughput = TasksPerSecond(allCores, k_tasks);
    const double serial = SerialFunctionsPerSecond(k_tasks);
    const auto [workPool, workInline] = WorkTasksPerSecond(allCores, 20000);

    std::printf("cores: %u\n", cores);
    std::printf("task dispatch latency (AddTask to work start, median): %.1f us\n", latency / 1000.0);
    std::printf("reference: condvar round trip between two threads (median): %.1f us\n", condvar / 1000.0);
    std::printf("reference: std::thread spawn + join (median): %.1f us\n", spawn / 1000.0);
    std::printf("ratio dispatch latency / condvar round trip: %.2f\n", latency / condvar);
    std::printf("ratio dispatch latency / thread spawn+join: %.3f\n", latency / spawn);
    std::printf("tasks per second, %u workers, one producer: %.0f\n", cores, throughput);
    // The spawn figure is in nanoseconds per thread, so dividing 1e9 by it gives a rate: 20000 ns
    // becomes 50000 threads per second.
    std::printf("reference: threads spawned and joined per second: %.0f\n", 1e9 / spawn);
    std::printf("ratio tasks/s over spawn+join/s: %.1f\n", throughput / (1e9 / spawn));
    std::printf("serial queue functions per second: %.0f\n", serial);
    std::printf("~20 us tasks per second, %u workers: %.0f\n", cores, workPool);
    std::printf("reference: the same work inline on one thread, per second: %.0f\n", workInline);
    std::printf("speed-up of the pool over one thread: %.1f\n", workPool / workInline);
    BenchConditions::Print(k_latencySamples, "samples, median taken");
    return 0;
}
