/*
 * Exercises a queue that runs functions on a single thread of its own: their order, waiting,
 * failures and stopping. Promises and short sleeps bring the queue into a known state before each
 * check. Results are counted in atomics, because the queue thread writes what the test thread
 * reads.
 */
#include "taskmanager/serialtaskqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/testsupport.h"

namespace {

using QvTest::LogRecorder;

TEST(SerialTaskQueueTest, RunsFunctionsOneAfterAnotherInOrder) {
    SerialTaskQueue queue;
    std::vector<int> order;  // touched only by the queue thread until Wait returns
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    for (int i = 0; i < 200; ++i) {
        queue.Add([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // function was still between its two counter updates.
            if (running.fetch_add(1) != 0) ++overlap;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.Wait();
    EXPECT_EQ(overlap.load(), 0);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    ASSERT_EQ(queue.GetThreadIds().size(), 1u);
    EXPECT_NE(queue.GetThreadIds()[0], 0u);
}

TEST(SerialTaskQueueTest, WaitReturnsOnlyAfterTheLastFunctionReturned) {
    SerialTaskQueue queue;
    std::atomic<bool> lastDone{false};
    // This function keeps the thread busy first; the second then sleeps 20 ms, so a Wait that
    // returned on an empty list would find lastDone still false.
    queue.Add([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    queue.Add([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lastDone = true;
    });
    queue.Wait();
    EXPECT_TRUE(lastDone.load());
}

TEST(SerialTaskQueueTest, AThrowingFunctionIsLoggedAndTheQueueGoesOn) {
    LogRecorder log;
    SerialTaskQueue queue("Project IO");
    std::atomic<int> after{0};
    queue.Add([] { throw std::runtime_error("write failed"); });
    queue.Add([&] { ++after; });
    queue.Wait();
    EXPECT_EQ(after.load(), 1);
    EXPECT_TRUE(log.Contains("Serial queue \"Project IO\": a queued function threw an exception (write failed)"))
        << log.Text();
}

TEST(SerialTaskQueueTest, StopDropsQueuedFunctionsAndLaterAddsStayUnrun) {
    SerialTaskQueue queue;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<int> runs{0};
    queue.Add([&] {
        started.set_value();
        release.get_future().wait();
        ++runs;
    });
    // Until the first function is known to run, Stop could drop it too, and the expected count of
    // 1 would not hold.
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) queue.Add([&] { ++runs; });
    // Stop gets its own thread because this one must still release the function that is running;
    // the pause lets Stop begin before that.
    auto stop = std::async(std::launch::async, [&] { queue.Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    release.set_value();
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(runs.load(), 1) << "the running function finishes, the queued ones never run";

    queue.Add([&] { ++runs; });
    queue.Stop();  // no thread any more: returns at once
    EXPECT_EQ(runs.load(), 1);
}

TEST(SerialTaskQueueTest, StopFromItsOwnThreadEndsAfterTheCurrentFunction) {
    std::atomic<int> runs{0};
    {
        SerialTaskQueue queue;
        std::promise<void> stopped;
        queue.Add([&] {
            queue.Stop();
            queue.Add([&] { ++runs; });  // dropped: the queue is stopping
            ++runs;
            stopped.set_value();
        });
        // The weight of 100 tells the faults apart: 1 is right, 2 means the late Add ran, and 101
        // means this queued function ran.
        queue.Add([&] { runs += 100; });
        stopped.get_future().wait();
        queue.Wait();
    }  // the destructor joins the ended thread
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
