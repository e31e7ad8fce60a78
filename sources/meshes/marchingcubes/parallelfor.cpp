#include "meshes/marchingcubes/parallelfor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace MarchingCubes {

size_t UsableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The helpers are detached and hold the state they read, so that neither a step nor the end
// of the team waits for a helper that has not yet run (on a busy machine one may start late).
// A helper takes items only while counted inside the step, and a step ends once every item
// is taken and no helper is inside: `work` is then never touched again.
struct WorkTeam::Shared {
    std::mutex mutex;
    std::condition_variable wake, left;
    uint64_t step = 0;
    bool stop = false;
    const std::function<void(size_t)>* work = nullptr;  // null between steps
    size_t count = 0;
    std::atomic<size_t> next{0};
    size_t inside = 0;
    std::exception_ptr failure;

    // Takes items until none is left; the first failure ends the handing out.
    void Take(const std::function<void(size_t)>& job) {
        try {
            for (size_t i = next++; i < count; i = next++) job(i);
        } catch (...) {
            next = count;
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
        }
    }

    static void Help(const std::shared_ptr<Shared>& s) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(s->mutex);
        for (;;) {
            s->wake.wait(lock, [&] { return s->stop || (s->work && s->step != seen); });
            if (s->stop) return;
            seen = s->step;
            const std::function<void(size_t)>& job = *s->work;
            ++s->inside;
            lock.unlock();
            s->Take(job);
            lock.lock();
            if (--s->inside == 0) s->left.notify_all();
        }
    }
};

WorkTeam::WorkTeam(size_t threads) : m_size(std::max<size_t>(1, threads)), m_shared(std::make_shared<Shared>()) {
    if (m_size == 1) return;
    // The first helper starts the others, so that the caller's first step need not wait for
    // the threads to be made.
    const size_t helpers = m_size - 1;
    auto start = [](std::shared_ptr<Shared> s) {
        try {
            std::thread([s] { Shared::Help(s); }).detach();
            return true;
        } catch (const std::system_error&) {
            return false;  // no more threads: the others do the work
        }
    };
    try {
        std::thread([s = m_shared, helpers, start] {
            for (size_t t = 1; t < helpers && start(s); ++t) {
            }
            Shared::Help(s);
        }).detach();
    } catch (const std::system_error&) {
        m_size = 1;
    }
}

WorkTeam::~WorkTeam() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->wake.notify_all();
}

void WorkTeam::For(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    if (m_size == 1 || count == 1) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.work = &work;
        s.count = count;
        s.next = 0;
        s.failure = nullptr;
        ++s.step;
    }
    s.wake.notify_all();
    s.Take(work);
    std::unique_lock<std::mutex> lock(s.mutex);
    s.left.wait(lock, [&] { return s.inside == 0; });
    s.work = nullptr;
    if (s.failure) std::rethrow_exception(std::exchange(s.failure, nullptr));
}

void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& work) {
    WorkTeam team(std::min(threads, count));
    team.For(count, work);
}

}  // namespace MarchingCubes
