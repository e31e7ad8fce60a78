/*
 * Checks the one-time settling of a block ticket: it starts pending, then becomes ready with a
 * raster or failed with a reason, and copies see the same outcome. The first settling stands and a
 * later one is turned down. Waiting is tested across threads and against a deadline, and callbacks
 * are registered on either side of the settling.
 */
#include "projectfileio/blockticket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using ProjectIO::BlockTicket;
using State = BlockTicket::State;
using namespace std::chrono_literals;

Raster SmallBlock() { return Raster::ConstructEmpty(Raster::R8, glm::ivec3(2)); }

TEST(BlockTicketTest, AWaiterWakesWhenAnotherThreadSettlesAndCopiesShareTheAnswer) {
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready);
        const BlockTicket ticket;
        const BlockTicket copy = ticket;
        EXPECT_EQ(ticket.GetState(), State::Pending);
        const Raster block = SmallBlock();
        // The delay makes it likely that WaitFor below is already blocked when the ticket settles,
        // so that the wake-up itself is exercised.
        std::thread settler([&] {
            std::this_thread::sleep_for(20ms);
            if (ready)
                copy.SetReady(block);
            else
                copy.SetFailed("the disk went away");
        });
        // A missed wake-up could still end in the right state after 20 s, so the 5 s limit is what
        // catches it.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ticket.WaitFor(20s), ready ? State::Ready : State::Failed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "woken, not timed out";
        settler.join();
        EXPECT_EQ(ticket.GetRaster().Valid(), ready);
        EXPECT_EQ(ticket.GetReason(), ready ? "" : "the disk went away");
    }
}

TEST(BlockTicketTest, APendingTicketWaitsOutItsDeadlineAndTheFirstSettlingCounts) {
    const BlockTicket ticket;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ticket.WaitFor(30ms), State::Pending);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_FALSE(ticket.GetRaster().Valid());

    EXPECT_TRUE(ticket.SetFailed(""));
    EXPECT_FALSE(ticket.SetReady(SmallBlock()));
    EXPECT_EQ(ticket.GetState(), State::Failed);
    EXPECT_FALSE(ticket.GetReason().empty()) << "a failure always says something";
    EXPECT_EQ(BlockTicket::MakeReady(SmallBlock()).WaitFor(0ms), State::Ready);
    EXPECT_EQ(BlockTicket::MakeFailed("gone").GetReason(), "gone");
}

TEST(BlockTicketTest, SettledCallbacksRunOnceBeforeOrAfterTheSettling) {
    const BlockTicket ticket;
    int early = 0, late = 0;
    ticket.OnSettled([&](const BlockTicket& t) {
        ++early;
        EXPECT_EQ(t.GetState(), State::Ready);
    });
    EXPECT_EQ(early, 0);
    ticket.SetReady(SmallBlock());
    ticket.SetFailed("too late");
    // Adds 1 with a valid raster and 100 without one, so late == 1 shows both a single run and
    // that the second settling replaced nothing.
    ticket.OnSettled([&](const BlockTicket& t) { late += t.GetRaster().Valid() ? 1 : 100; });
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
}

}  // namespace
