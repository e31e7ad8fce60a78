#pragma once
// Bytes of packets by the thousand: a busy link carves its packets from large blocks that are
// reused, instead of allocating each packet on one thread and freeing it on another (which
// makes the allocator grow and trim its heaps, faulting fresh pages in, every burst).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "network/packet.h"

namespace Network {

class PacketSlabs : public std::enable_shared_from_this<PacketSlabs> {
public:
    // Any packet (at most 65535 bytes) fits one block.
    static constexpr size_t k_slabSize = size_t(64) << 10;
    // Free blocks kept for reuse; blocks coming back beyond these are freed.
    static constexpr size_t k_keptSlabs = 256;

    // The process-wide pool.
    static const std::shared_ptr<PacketSlabs>& Shared();
    size_t GetFreeCount() const;

    // Makes packets for one thread at a time. A block stays alive while any packet made from
    // it does, then returns to its pool (or is freed when the pool is gone).
    class Writer {
    public:
        explicit Writer(std::shared_ptr<PacketSlabs> pool = Shared());
        // A packet holding a copy of `length` bytes.
        Packet Make(const void* data, uint16_t length);

    private:
        std::shared_ptr<PacketSlabs> m_pool;
        std::shared_ptr<uint8_t[]> m_slab;
        size_t m_used = 0;
    };

private:
    std::shared_ptr<uint8_t[]> Take();

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<uint8_t[]>> m_free;
};

}  // namespace Network
