// The threads that write a conversion's full windows: every write queued runs exactly once,
// off the caller's thread, also when the writer is stopped with writes still queued; once
// stopped, writes run at once on the caller's thread.
#include "projectfileio/windowwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(WindowWriterTest, EveryWriteRunsOnceOffTheCallerEvenWhenStoppedWithWritesQueued) {
    std::atomic<int> runs{0};
    std::atomic<int> onCaller{0};
    const std::thread::id caller = std::this_thread::get_id();
    // The first write waits until all are queued: stopping then finds writes still queued.
    std::mutex mutex;
    std::condition_variable queued;
    bool allQueued = false;
    {
        ProjectIO::WindowWriter writer(2);
        for (int i = 0; i < 40; ++i)
            writer.Add([&, i] {
                if (i == 0) {
                    std::unique_lock<std::mutex> lock(mutex);
                    queued.wait(lock, [&] { return allQueued; });
                }
                if (std::this_thread::get_id() == caller) ++onCaller;
                ++runs;
            });
        {
            std::lock_guard<std::mutex> lock(mutex);
            allQueued = true;
        }
        queued.notify_all();
        writer.Stop();
        EXPECT_EQ(runs.load(), 40);
        EXPECT_EQ(onCaller.load(), 0);
        // Stopped: a later write runs at once, here.
        writer.Add([&] {
            if (std::this_thread::get_id() == caller) ++onCaller;
            ++runs;
        });
        EXPECT_EQ(runs.load(), 41);
        EXPECT_EQ(onCaller.load(), 1);
    }
    // Destroyed without a stop: what is queued still runs.
    std::atomic<int> later{0};
    {
        ProjectIO::WindowWriter writer(1);
        for (int i = 0; i < 10; ++i) writer.Add([&] { ++later; });
    }
    EXPECT_EQ(later.load(), 10);
}

}  // namespace
