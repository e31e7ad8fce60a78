/*
 * Cuts packets out of large blocks and recycles a block once nothing refers to it. A Writer fills
 * its block from front to back, and each packet shares ownership of that block. The last owner may
 * let go on another thread, so the free list has a mutex.
 */
#include "network/packetslabs.h"

#include <cstring>

namespace Network {

const std::shared_ptr<PacketSlabs>& PacketSlabs::Shared() {
    static const std::shared_ptr<PacketSlabs> s_pool = std::make_shared<PacketSlabs>();
    return s_pool;
}

size_t PacketSlabs::GetFreeCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free.size();
}

std::shared_ptr<uint8_t[]> PacketSlabs::Take() {
    std::unique_ptr<uint8_t[]> slab;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            slab = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    // Allocates outside the lock, so other threads need not wait for it.
    if (!slab) slab.reset(new uint8_t[k_slabSize]);
    // The last packet of the block gives it back; a pool that is gone no longer wants it.
    std::weak_ptr<PacketSlabs> owner = weak_from_this();
    return std::shared_ptr<uint8_t[]>(slab.release(), [owner](uint8_t* bytes) {
        std::unique_ptr<uint8_t[]> returned(bytes);
        if (const std::shared_ptr<PacketSlabs> pool = owner.lock()) {
            std::lock_guard<std::mutex> lock(pool->m_mutex);
            if (pool->m_free.size() < k_keptSlabs) pool->m_free.push_back(std::move(returned));
        }
    });
}

PacketSlabs::Writer::Writer(std::shared_ptr<PacketSlabs> pool) : m_pool(std::move(pool)) {}

Packet PacketSlabs::Writer::Make(const void* data, uint16_t length) {
    // Packets start 16-byte aligned, as a fresh allocation would.
    size_t at = (m_used + 15) & ~size_t(15);
    // After a 100-byte packet at 0 the next starts at 112. When a packet does not fit, the rest of
    // the old block stays unused.
    if (!m_slab || at + length > k_slabSize) {
        m_slab = m_pool ? m_pool->Take() : std::shared_ptr<uint8_t[]>(new uint8_t[k_slabSize]);
        at = 0;
    }
    uint8_t* bytes = m_slab.get() + at;
    if (length) std::memcpy(bytes, data, length);
    m_used = at + length;
    // Points at this packet's bytes but shares the reference count of the whole block.
    return Packet(std::shared_ptr<uint8_t[]>(m_slab, bytes), length);
}

}  // namespace Network
