#pragma once
// The tickets of a store's loads in flight, one per index entry. Not locked itself: the
// store calls it under the lock that guards its cache, so that a ticket is settled in the
// same step that fills or clears the entry.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "projectfileio/blockticket.h"

namespace ProjectIO {

class PendingTickets {
public:
    // The ticket of the entry's load, made when the entry has none yet.
    BlockTicket Get(int64_t entry);
    // Settle the entry's ticket, if any, and forget it.
    void Resolve(int64_t entry, const Raster& raster);
    void Fail(int64_t entry, const std::string& reason);
    // Every ticket still pending fails (the store stops serving loads).
    void FailAll(const std::string& reason);

private:
    std::unordered_map<int64_t, BlockTicket> m_tickets;
};

}  // namespace ProjectIO
