/*
 * Checks a byte budget that several threads draw on and the reservations it hands out. A request
 * runs the request callback, is refused if it can never fit, and otherwise calls the purge
 * callback and waits until bytes come back. A reservation gives its bytes back when its last copy
 * goes, to its parent if it was taken as a child and otherwise to the budget. The threaded tests
 * use the purge callback as the sign that a waiter has found no room, and only then change the
 * limit or release bytes.
 */
#include "foundation/memorymanagement/memoryreserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "debugprofiler/profiler.h"
#include "kzframework/kzdiagnostics.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::DialogScript;
using QvTest::LogRecorder;

// Set once by another thread; the test waits for it with a deadline.
class WaitSignal {
public:
    // Safe to call repeatedly, as the purge callbacks do: the flag stays set once raised.
    void Raise() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = true;
        m_condition.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate counts a signal raised before the wait began and ignores spurious
        // wake-ups. The result is false when the deadline passes first.
        return m_condition.wait_for(lock, deadline, [&] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_raised = false;
};

// The limit is set after construction because a fresh budget starts at 0 and would refuse every
// request. Tests that leave out purge keep their budget requests below the limit, so room never
// has to be made.
MemoryReserver MakeBudget(uint64_t limit, std::function<void()> purge = {}) {
    MemoryReserver reserver([] {}, std::move(purge));
    reserver.SetLimit(limit);
    return reserver;
}

TEST(MemoryReserverTest, GrantsOnlyStrictlyBelowTheLimit) {
    // With 60 of 100 in use, a request fits only while in use + size stays below 100;
    // otherwise the purge callback has to make room first.
    const struct {
        // 60 + 39 = 99 is below 100 and fits, while 60 + 40 = 100 does not. 99 fits once the purge
        // has brought the use down to 0.
        uint64_t request;
        bool needsPurge;
    } cases[] = {{39, false}, {40, true}, {99, true}};
    for (const auto& c : cases) {
        int purges = 0;
        std::vector<MemoryReservation> cached;
        MemoryReserver reserver = MakeBudget(100, [&] {
            ++purges;
            // Dropping the cached reservation returns its 60 bytes, which is what lets the waiting
            // request through.
            cached.clear();
        });
        cached.push_back(reserver.MakeReservation(60));
        ASSERT_EQ(reserver.GetUsed(), 60u);

        MemoryReservation granted = reserver.MakeReservation(c.request);
        EXPECT_EQ(granted.GetSize(), c.request) << c.request;
        EXPECT_EQ(purges > 0, c.needsPurge) << c.request;
        EXPECT_EQ(reserver.GetUsed(), c.needsPurge ? c.request : 60 + c.request) << c.request;
    }
}

TEST(MemoryReserverTest, RequestThatCanNeverFitIsRefusedNotAwaited) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    // Requests are compared with the limit alone, strictly: 100 of 100 is refused even though
    // nothing is in use.
    const struct {
        uint64_t limit;
        uint64_t request;
    } cases[] = {{0, 1}, {100, 100}, {100, 5000}};
    for (const auto& c : cases) {
        // Fresh recorders for each case, so the check for exactly one dialog is not upset by the
        // case before.
        DialogScript dialogs;
        LogRecorder log;
        int purges = 0;
        MemoryReserver reserver = MakeBudget(c.limit, [&] { ++purges; });

        MemoryReservation refused = reserver.MakeReservation(c.request);

        EXPECT_TRUE(refused.IsEmpty()) << c.limit << " " << c.request;
        EXPECT_EQ(reserver.GetUsed(), 0u);
        EXPECT_EQ(purges, 0) << "no purge can help, so nothing is evicted";
        ASSERT_EQ(dialogs.Requests().size(), 1u);
        EXPECT_EQ(dialogs.Requests()[0].text,
                  "Critical error. Trying to allocate more memory than allowed\nadditionalSpace < cacheSize - is false\n");
        EXPECT_TRUE(log.Contains("E: ")) << log.Text();
        EXPECT_TRUE(log.Contains("refused")) << log.Text();
    }
}

TEST(MemoryReserverTest, RequestCallbackRunsFirstAndMaySetTheLimit) {
    // A fresh budget has limit 0; an owner that sets the limit on request makes it usable.
    MemoryReserver* self = nullptr;
    int requests = 0;
    MemoryReserver reserver(
        [&] {
            ++requests;
            self->SetLimit(1000);
        },
        [] {});
    // The callback needs the address of an object that is still being constructed when the lambda
    // is made, so it goes through this pointer, which must be set before the first request.
    self = &reserver;
    EXPECT_EQ(reserver.MakeReservation(500).GetSize(), 500u);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(reserver.GetLimit(), 1000u);
}

TEST(MemoryReserverTest, WaiterGivesUpWhenTheLimitDropsBelowItsRequest) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    DialogScript dialogs;
    LogRecorder log;
    WaitSignal polling;
    // This purge frees nothing; it only tells the test that the waiter has found the budget full.
    MemoryReserver reserver = MakeBudget(100, [&] { polling.Raise(); });
    MemoryReservation held = reserver.MakeReservation(60);

    auto waiter = std::async(std::launch::async, [&] { return reserver.MakeReservation(50).GetSize(); });
    // 60 + 50 exceeds 100, so the request has to wait. Lowering the limit before this signal could
    // have it refused on arrival, and the waiting path would go untested.
    ASSERT_TRUE(polling.WaitFor(std::chrono::seconds(5))) << "the waiter never asked for room";
    reserver.SetLimit(40);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "waiter hung";
    EXPECT_EQ(waiter.get(), 0u);
    // The limit of 40 does not touch what was already granted: the 60 bytes stay in use above it.
    EXPECT_EQ(reserver.GetUsed(), 60u);
}

TEST(MemoryReserverTest, ReleaseByAnotherThreadLetsAWaiterIn) {
    WaitSignal polling;
    MemoryReserver reserver = MakeBudget(100, [&] { polling.Raise(); });
    // Held by pointer so that the test can end the reservation at a chosen moment.
    auto held = std::make_unique<MemoryReservation>(reserver.MakeReservation(90));
    auto waiter = std::async(std::launch::async, [&] { return reserver.MakeReservation(50); });
    ASSERT_TRUE(polling.WaitFor(std::chrono::seconds(5))) << "the waiter never asked for room";
    // Until now 90 + 50 could not fit. With the 90 returned, the waiter goes in and 50 bytes
    // remain in use.
    held.reset();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    MemoryReservation granted = waiter.get();
    EXPECT_EQ(granted.GetSize(), 50u);
    EXPECT_EQ(reserver.GetUsed(), 50u);
}

TEST(MemoryReservationTest, ChildBytesReturnToTheParentNotTheBudget) {
    MemoryReserver reserver = MakeBudget(1000);
    auto parent = std::make_unique<MemoryReservation>(reserver.MakeReservation(100));
    {
        // Taking a child only moves bytes: 100 becomes 70 + 30, then the child's 30 becomes 20 +
        // 10, and the budget still counts 100.
        MemoryReservation child = parent->MakeAReservation(30);
        EXPECT_EQ(child.GetSize(), 30u);
        EXPECT_EQ(parent->GetSize(), 70u);
        EXPECT_EQ(reserver.GetUsed(), 100u);
        MemoryReservation grandchild = child.MakeAReservation(10);
        EXPECT_EQ(child.GetSize(), 20u);
    }
    // At the brace the grandchild went first and gave 10 to the child, which then gave 30 to the
    // parent.
    EXPECT_EQ(parent->GetSize(), 100u);
    EXPECT_EQ(reserver.GetUsed(), 100u);
    parent.reset();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReservationTest, ChildOutlivingItsParentStillReleasesEverything) {
    MemoryReserver reserver = MakeBudget(1000);
    auto parent = std::make_unique<MemoryReservation>(reserver.MakeReservation(100));
    auto child = std::make_unique<MemoryReservation>(parent->MakeAReservation(40));
    // Only the handle goes here. The 60 bytes left in the parent stay counted together with the
    // child's 40 until the child is released.
    parent.reset();
    EXPECT_EQ(reserver.GetUsed(), 100u) << "the child keeps the parent record alive";
    child.reset();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

// Unlike a child, a split-off part has no tie to its source: each part returns its own bytes
// straight to the budget, in whatever order they go.
TEST(MemoryReservationTest, SplitOffReturnsToTheSameBudget) {
    MemoryReserver reserver = MakeBudget(1000);
    auto whole = std::make_unique<MemoryReservation>(reserver.MakeReservation(100));
    auto part = std::make_unique<MemoryReservation>(whole->SplitOff(30));
    EXPECT_EQ(whole->GetSize(), 70u);
    EXPECT_EQ(part->GetSize(), 30u);
    whole.reset();
    EXPECT_EQ(reserver.GetUsed(), 30u);
    part.reset();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

// The two calls treat too large a size differently: SplitOff refuses and changes nothing, while
// MakeAReservation reports it and hands over all that is left.
TEST(MemoryReservationTest, OversizedSplitOrChildCannotMakeBytesFromNothing) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    DialogScript dialogs;
    LogRecorder log;
    MemoryReserver reserver = MakeBudget(1000);
    {
        MemoryReservation whole = reserver.MakeReservation(100);
        MemoryReservation split = whole.SplitOff(150);
        EXPECT_TRUE(split.IsEmpty());
        EXPECT_EQ(whole.GetSize(), 100u) << "a refused split leaves the record unchanged";
        EXPECT_TRUE(log.Contains("refused")) << log.Text();

        MemoryReservation child = whole.MakeAReservation(150);
        // Exactly one dialog in total, so the refused split before it was only logged.
        ASSERT_EQ(dialogs.Requests().size(), 1u);
        EXPECT_NE(dialogs.Requests()[0].text.find("Initial reservation happened to be not enough."), std::string::npos);
        EXPECT_NE(dialogs.Requests()[0].text.find("size <= m_impl->m_reservationSize"), std::string::npos);
        EXPECT_EQ(child.GetSize(), 100u) << "a child gets at most what its parent holds";
        EXPECT_EQ(whole.GetSize(), 0u);
    }
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReservationTest, DefaultReservationIsEmpty) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    DialogScript dialogs;
    MemoryReservation empty;
    EXPECT_TRUE(empty.SplitOff(0).IsEmpty());
    EXPECT_TRUE(dialogs.Requests().empty()) << "splitting 0 from nothing is silent";

    MemoryReservation child = empty.MakeAReservation(5);
    EXPECT_TRUE(child.IsEmpty());
    ASSERT_FALSE(dialogs.Requests().empty());
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the text and leaves the rest open.
    EXPECT_EQ(dialogs.Requests()[0].text.rfind("Uninitialized MemoryReservation was used!\n"
                                               "m_impl->m_reservationSize != 0 - is false",
                                               0),
              0u);
}

// Copies share one record, whether made by construction or assignment, so the 100 bytes are
// counted once and returned once.
TEST(MemoryReservationTest, CopiesReleaseOnceWhenTheLastGoes) {
    MemoryReserver reserver = MakeBudget(1000);
    auto first = std::make_unique<MemoryReservation>(reserver.MakeReservation(100));
    auto second = std::make_unique<MemoryReservation>(*first);
    MemoryReservation third;
    third = *second;
    first.reset();
    second.reset();
    EXPECT_EQ(reserver.GetUsed(), 100u);
    // Assigning an empty reservation lets go of the last copy.
    third = MemoryReservation();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(MemoryReserverTest, ReservationsFromBeforeResetDoNotUnderflowTheCount) {
    LogRecorder log;
    MemoryReserver reserver = MakeBudget(1000);
    auto old = std::make_unique<MemoryReservation>(reserver.MakeReservation(300));
    auto oldChild = std::make_unique<MemoryReservation>(old->MakeAReservation(100));
    // The 300 bytes are now spread as 150 in old, 100 in the child and 50 in the split, so each
    // kind of release is tried after the reset.
    auto oldSplit = std::make_unique<MemoryReservation>(old->SplitOff(50));

    reserver.Reset([] {}, [] {});
    EXPECT_EQ(reserver.GetUsed(), 0u);
    // The limit is not set again, so this request succeeds only if Reset keeps the old one.
    MemoryReservation fresh = reserver.MakeReservation(40);

    oldChild.reset();
    oldSplit.reset();
    old.reset();
    // Taking the old 300 off the new 40 would wrap the unsigned count around to a huge value.
    EXPECT_EQ(reserver.GetUsed(), 40u) << "old bytes were forgotten by Reset and must not be taken off again";
    EXPECT_FALSE(log.Contains("W: ")) << log.Text();
}

TEST(MemoryReserverTest, ReportsFiguresToTheProfiler) {
    // Must come before the budget is made, since setting the limit already reports a figure.
    InstallProfilerSink();
    MemoryReserver reserver = MakeBudget(4096);
    EXPECT_EQ(Profiler::Instance().GetCacheLimitBytes(), 4096u);
    MemoryReservation held = reserver.MakeReservation(1000);
    EXPECT_EQ(Profiler::Instance().GetReservedBytes(), 1000u);
    const int self = static_cast<int>(KZ::Diagnostics::CurrentThreadId());
    // After a granted request the calling thread has to be shown as working, not as still waiting.
    EXPECT_EQ(Profiler::Instance().GetThreadState(self), KZ::Diagnostics::Working);
}

TEST(MemoryReserverTest, InUseStaysBelowTheLimitWhileManyThreadsReserveAndPurge) {
    // A cache owner: every reservation lands in a shared cache, and the purge callback
    // evicts the oldest entry, as the block cache of a project store does.
    constexpr uint64_t k_limit = 20000;
    constexpr int k_threads = 8;
    constexpr int k_iterations = 150;

    std::mutex cacheMutex;
    std::deque<MemoryReservation> cache;
    std::atomic<int> purges{0};
    MemoryReserver reserver = MakeBudget(k_limit, [&] {
        ++purges;
        MemoryReservation victim;  // released after the cache lock is dropped
        std::lock_guard<std::mutex> lock(cacheMutex);
        if (!cache.empty()) {
            // The copy keeps the record alive through pop_front, so the bytes are not returned
            // while the cache is locked. With an empty cache the purge frees nothing and the
            // request goes on waiting.
            victim = cache.front();
            cache.pop_front();
        }
    });

    std::atomic<uint64_t> highest{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < k_iterations; ++i) {
                // Sizes run from 100 to 1999. Even if all eight threads held the largest at once,
                // 8 * 1999 = 15992 stays below the limit, so emptying the cache is always enough
                // to let a waiter in.
                const uint64_t size = 100 + static_cast<uint64_t>((i * 37 + t * 101) % 1900);
                MemoryReservation reservation = reserver.MakeReservation(size);
                if (reservation.GetSize() != size) ++refused;
                const uint64_t used = reserver.GetUsed();
                uint64_t seen = highest.load();
                // Raises the shared maximum without a lock. A failed exchange loads the current
                // value into seen, and the loop ends once that is no smaller than used.
                while (used > seen && !highest.compare_exchange_weak(seen, used)) {
                }
                std::lock_guard<std::mutex> lock(cacheMutex);
                // The cache gets a copy. The lock is released before the local one goes, so if
                // another thread evicts the entry in between, the bytes are returned outside the
                // lock.
                cache.push_back(reservation);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_LT(highest.load(), k_limit);
    // 1200 reservations of at least 100 bytes come to 120000 or more, six times the limit, so the
    // cache cannot hold them all.
    EXPECT_GT(purges.load(), 0) << "the test must actually drive the budget into purging";
    uint64_t cached = 0;
    for (const auto& reservation : cache) cached += reservation.GetSize();
    // With the threads joined, only the cache still holds reservations, so any difference would be
    // bytes lost or counted twice.
    EXPECT_EQ(reserver.GetUsed(), cached);
    cache.clear();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

}  // namespace
