/*
 * Carries the outcome of one block load from the thread that settles it to those waiting for it.
 * Copies of a ticket point to the same Shared record, guarded by its mutex. Settle moves that
 * record out of Pending at most once, then wakes the waiters and runs the callbacks queued by
 * OnSettled.
 */
#include "projectfileio/blockticket.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace ProjectIO {

struct BlockTicket::Shared {
    mutable std::mutex lock;
    std::condition_variable settled;
    State state = State::Pending;
    Raster raster;
    std::string reason;
    // Filled only while the state is Pending; Settle takes the whole list.
    std::vector<std::function<void(const BlockTicket&)>> callbacks;
};

BlockTicket::BlockTicket() : m_shared(std::make_shared<Shared>()) {}

BlockTicket::BlockTicket(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

BlockTicket BlockTicket::MakeReady(Raster raster) {
    BlockTicket ticket;
    ticket.SetReady(std::move(raster));
    return ticket;
}

BlockTicket BlockTicket::MakeFailed(std::string reason) {
    BlockTicket ticket;
    ticket.SetFailed(std::move(reason));
    return ticket;
}

BlockTicket::State BlockTicket::GetState() const {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->state;
}

BlockTicket::State BlockTicket::WaitUntil(Clock::time_point deadline) const {
    std::unique_lock<std::mutex> guard(m_shared->lock);
    // The predicate absorbs spurious wake-ups and returns at once if the ticket was settled before
    // the wait began.
    m_shared->settled.wait_until(guard, deadline, [&] { return m_shared->state != State::Pending; });
    return m_shared->state;
}

Raster BlockTicket::GetRaster() const {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->state == State::Ready ? m_shared->raster : Raster();
}

std::string BlockTicket::GetReason() const {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->reason;
}

bool BlockTicket::SetReady(Raster raster) const { return Settle(State::Ready, std::move(raster), std::string()); }

bool BlockTicket::SetFailed(std::string reason) const {
    // Gives a failed ticket a reason to log even when the caller supplied none.
    if (reason.empty()) reason = "the block was not delivered";
    return Settle(State::Failed, Raster(), std::move(reason));
}

bool BlockTicket::Settle(State state, Raster raster, std::string reason) const {
    std::vector<std::function<void(const BlockTicket&)>> callbacks;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_shared->state != State::Pending) return false;
        m_shared->state = state;
        m_shared->raster = std::move(raster);
        m_shared->reason = std::move(reason);
        callbacks.swap(m_shared->callbacks);
    }
    m_shared->settled.notify_all();
    // Run after the lock is released, because a callback may call GetState or GetRaster on the
    // ticket, which lock the same non-recursive mutex.
    for (auto& callback : callbacks) callback(*this);
    return true;
}

void BlockTicket::OnSettled(std::function<void(const BlockTicket&)> callback) const {
    if (!callback) return;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // Testing the state and queueing under one lock ensures that a callback is either in the
        // list Settle takes or run directly below, never lost in between.
        if (m_shared->state == State::Pending) {
            m_shared->callbacks.push_back(std::move(callback));
            return;
        }
    }
    callback(*this);
}

}  // namespace ProjectIO
