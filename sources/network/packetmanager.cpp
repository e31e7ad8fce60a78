#include "network/packetmanager.h"

#include "kzframework/kzassert.h"

namespace Network {

void PacketManager::WaitUntilSent() {
    std::unique_lock<std::mutex> lock(m_sendMutex);
    m_drained.wait(lock, [this] { return (m_sendQueue.empty() && m_inFlight == 0) || m_stop; });
}

Packet PacketManager::PopPacket() {
    std::lock_guard<std::mutex> lock(m_receiveMutex);
    if (m_receiveQueue.empty()) return Packet();
    Packet packet = m_receiveQueue.front();
    m_receiveQueue.pop_front();
    return packet;
}

bool PacketManager::PushPacket(const Packet& packet) {
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        if (m_sendQueue.size() >= k_maxQueuedPackets || m_queuedBytes + packet.GetLength() > k_maxQueuedBytes) {
            Print(LogWarning, "The send queue is full; a packet of %u bytes is dropped", unsigned(packet.GetLength()));
            return false;
        }
        m_sendQueue.push_back(packet);
        m_queuedBytes += packet.GetLength();
    }
    m_queued.notify_one();
    return true;
}

size_t PacketManager::PushPackets(const std::vector<Packet>& packets) {
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        for (const Packet& packet : packets) {
            if (m_sendQueue.size() >= k_maxQueuedPackets || m_queuedBytes + packet.GetLength() > k_maxQueuedBytes) break;
            m_sendQueue.push_back(packet);
            m_queuedBytes += packet.GetLength();
            ++queued;
        }
    }
    if (queued < packets.size())
        Print(LogWarning, "The send queue is full; %u packets are dropped", unsigned(packets.size() - queued));
    if (queued) m_queued.notify_one();
    return queued;
}

uint32_t PacketManager::GetReceivedCount() {
    std::lock_guard<std::mutex> lock(m_receiveMutex);
    return static_cast<uint32_t>(m_receiveQueue.size());
}

bool PacketManager::QueueReceived(Packet packet) {
    std::lock_guard<std::mutex> lock(m_receiveMutex);
    if (m_receiveQueue.size() >= k_maxQueuedPackets) return false;
    m_receiveQueue.push_back(std::move(packet));
    return true;
}

void PacketManager::RaiseStop() {
    {
        // Under the lock, so that no worker misses the wake-up between its test and its wait.
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_stop = true;
    }
    m_queued.notify_all();
    m_drained.notify_all();
}

void PacketManager::Join(std::thread& thread) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace Network
