#include "meshes/marchingcubes/parallelfor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarchingCubes {

size_t UsableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// How long a thread that waits for a step spins before it sleeps: the steps of a job follow
// each other within microseconds, and waking a sleeping thread takes far longer on a busy
// machine.
constexpr std::chrono::microseconds k_spin(100);

inline void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until ready() or for k_spin; whether ready() held.
template <typename Ready>
bool SpinFor(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + k_spin;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
        Pause();
    }
}

}  // namespace

// The helpers are detached and hold the state they read, so that neither a step nor the end
// of the team waits for a helper that has not yet run (on a busy machine one may start late).
// A helper takes items only while counted inside the step, and a step ends once every item
// is taken and no helper is inside: `work` is then never touched again.
struct WorkTeam::Shared {
    std::mutex mutex;
    std::condition_variable wake, left;
    // Changed under the mutex; read without it only by the spinning.
    std::atomic<uint64_t> step{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> inside{0};
    const std::function<void(size_t)>* work = nullptr;  // null between steps
    size_t count = 0;
    std::atomic<size_t> next{0};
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

    // A helper that starts the helpers numbered first + 1 .. last - 1 (half of them through
    // another, so that starting them all takes a few thread starts, not one per helper), then
    // takes part in every step until the team ends.
    static void Help(const std::shared_ptr<Shared>& s, size_t first, size_t last) {
        const size_t middle = first + 1 + (last - first - 1) / 2;
        // A helper the system gives no thread for leaves its work to the others.
        Start(s, first + 1, middle);
        Start(s, middle, last);
        uint64_t seen = 0;
        for (;;) {
            SpinFor([&] { return s->stop || s->step != seen; });
            std::unique_lock<std::mutex> lock(s->mutex);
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

    // Starts the helpers numbered first .. last - 1; false when the system gives no thread (the
    // others then do the work).
    static bool Start(const std::shared_ptr<Shared>& s, size_t first, size_t last) {
        if (first >= last) return true;
        try {
            std::thread([s, first, last] { Help(s, first, last); }).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
};

WorkTeam::WorkTeam(size_t threads) : m_size(std::max<size_t>(1, threads)), m_shared(std::make_shared<Shared>()) {
    // The caller's first step need not wait for the threads to be made: they start each other.
    if (m_size > 1 && !Shared::Start(m_shared, 1, m_size)) m_size = 1;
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
    SpinFor([&] { return s.inside == 0; });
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
