#pragma once
// The answer to an asynchronous block read: pending until the store delivers the block or
// gives up on it, then ready (with the block) or failed (with the reason). Copies share one
// answer, so every caller that asked for the same pending block waits on the same ticket.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "voxels/raster.h"

namespace ProjectIO {

class BlockTicket {
public:
    enum class State { Pending, Ready, Failed };
    using Clock = std::chrono::steady_clock;

    // A pending ticket, to be settled by the store that handed it out.
    BlockTicket();
    static BlockTicket MakeReady(Raster raster);
    static BlockTicket MakeFailed(std::string reason);

    State GetState() const;
    // Blocks the calling thread until the ticket is settled or the deadline passes; answers
    // the state then. Never call it on the frame thread with a far deadline.
    State WaitUntil(Clock::time_point deadline) const;
    State WaitFor(std::chrono::milliseconds timeout) const { return WaitUntil(Clock::now() + timeout); }
    // The block once ready; empty otherwise.
    Raster GetRaster() const;
    // Why the read failed; empty unless failed.
    std::string GetReason() const;

    // The store's side. The first settling counts; later ones are ignored and answer false.
    bool SetReady(Raster raster) const;
    bool SetFailed(std::string reason) const;
    // Runs `callback` once the ticket is settled: at once on this thread when it already is,
    // otherwise on the thread that settles it, which may hold the store's locks. Keep the
    // callback short and do not call the store from it.
    void OnSettled(std::function<void(const BlockTicket&)> callback) const;

private:
    struct Shared;
    explicit BlockTicket(std::shared_ptr<Shared> shared);
    bool Settle(State state, Raster raster, std::string reason) const;

    std::shared_ptr<Shared> m_shared;
};

}  // namespace ProjectIO
