#pragma once
// How large one update record may be when the room server accepts it (its type id
// included). Records arrive in a datagram (at most the receive buffer's 32 KiB, which bounds
// them there), alone in a fragment group or alone in a message over a slot's TCP link
// (megabytes); each type gets a bound that its honest senders stay far below, so that one
// oversized value cannot make every later change of the room's state move megabytes and
// every tick copy them into its history and deltas.
#include <cstdint>

namespace RecordLimits {

// At least what one received datagram can hold, for every type.
uint64_t MaxRecordBytes(uint32_t type);

}  // namespace RecordLimits
