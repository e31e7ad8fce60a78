#include "meshes/marchingcubes/parallelfor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace MarchingCubes {

size_t UsableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The helpers are detached: the caller does not wait for one that has not yet started (on a
// busy machine one may start late); a helper that finds no item left ends without touching
// `work`, and the state it reads lives as long as it does.
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& work) {
    struct Shared {
        std::atomic<size_t> next{0};
        size_t count = 0;
        const std::function<void(size_t)>* work = nullptr;
        std::mutex mutex;
        std::condition_variable allDone;
        size_t done = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->work = &work;
    auto run = [](Shared& s) {
        size_t finished = 0;
        for (size_t i = s.next++; i < s.count; i = s.next++) {
            (*s.work)(i);
            ++finished;
        }
        if (finished == 0) return;
        std::lock_guard<std::mutex> lock(s.mutex);
        s.done += finished;
        if (s.done == s.count) s.allDone.notify_all();
    };
    for (size_t t = 1; t < std::min(threads, count); ++t) {
        try {
            std::thread([shared, run] { run(*shared); }).detach();
        } catch (const std::system_error&) {
            break;  // no more threads: the caller does the rest
        }
    }
    run(*shared);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
}

}  // namespace MarchingCubes
