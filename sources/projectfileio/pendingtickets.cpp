/*
 * Settles the tickets of loads in flight. Each ticket leaves the map before its outcome is set, so
 * a later Get for that entry starts a new one.
 */
#include "projectfileio/pendingtickets.h"

#include <utility>

namespace ProjectIO {

BlockTicket PendingTickets::Get(int64_t entry) { return m_tickets.try_emplace(entry).first->second; }

void PendingTickets::Resolve(int64_t entry, const Raster& raster) {
    const auto it = m_tickets.find(entry);
    if (it == m_tickets.end()) return;
    const BlockTicket ticket = std::move(it->second);
    m_tickets.erase(it);
    ticket.SetReady(raster);
}

void PendingTickets::Fail(int64_t entry, const std::string& reason) {
    const auto it = m_tickets.find(entry);
    if (it == m_tickets.end()) return;
    const BlockTicket ticket = std::move(it->second);
    m_tickets.erase(it);
    ticket.SetFailed(reason);
}

void PendingTickets::FailAll(const std::string& reason) {
    // Swapping first leaves the member empty, so the loop walks a local map that no later Get can
    // change.
    std::unordered_map<int64_t, BlockTicket> tickets;
    tickets.swap(m_tickets);
    for (auto& [entry, ticket] : tickets) ticket.SetFailed(reason);
}

}  // namespace ProjectIO
