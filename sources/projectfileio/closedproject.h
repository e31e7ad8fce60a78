#pragma once
// What a Project handle answers once it has no implementation (after Close or Finish, or
// moved from): every member logs that the handle is closed and gives a zero result instead
// of reaching through a null pointer. Hosts (the C exports, the Python module) keep handles
// after closing them, so this is outside input, not a programming error.
#include <type_traits>

#include "foundation/memorymanagement/memoryreserver.h"
#include "projectfileio/blockticket.h"

namespace ProjectIO::Detail {

void ReportClosedProject(const char* member);

template <class T>
T ClosedProjectResult(const char* member) {
    ReportClosedProject(member);
    if constexpr (std::is_same_v<T, BlockTicket>)
        return BlockTicket::MakeFailed("the project handle is closed");
    else if constexpr (std::is_same_v<T, MemoryReserver>)
        return MemoryReserver({}, {});  // a budget of its own, shared with no store
    else
        return T();
}

}  // namespace ProjectIO::Detail

// Calls `call` on the implementation, or answers the closed handle's zero result.
#define QV_FORWARD(call) \
    (m_impl ? m_impl->call : ::ProjectIO::Detail::ClosedProjectResult<decltype(m_impl->call)>(__func__))
