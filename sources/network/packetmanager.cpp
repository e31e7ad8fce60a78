/*
 * Passes packets between callers and worker threads through two queues, each with its own mutex.
 * The send queue is limited by packets and by bytes, and its byte count changes under the same
 * lock as the queue. m_queued tells a sender about new work, m_drained tells WaitUntilSent that
 * the work is done, and RaiseStop wakes the waiters of both.
 */
#include "network/packetmanager.h"

#include "kzframework/kzassert.h"

namespace Network {

void PacketManager::WaitUntilSent() {
    std::unique_lock<std::mutex> lock(m_sendMutex);
    // An empty queue is not enough, since packets counted in m_inFlight have left it but are not
    // sent yet. A stop ends the wait even with packets left.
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
        if (m_sendQueue.size() >= k_maxQueuedPackets || m_queuedBytes + packet.GetTotalLength() > k_maxQueuedBytes) {
            Print(LogWarning, "The send queue is full; a packet of %u bytes is dropped", unsigned(packet.GetTotalLength()));
            return false;
        }
        m_sendQueue.push_back(packet);
        m_queuedBytes += packet.GetTotalLength();
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    m_queued.notify_one();
    return true;
}

size_t PacketManager::PushPackets(std::vector<std::vector<Packet>>& groups) {
    size_t queued = 0, offered = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        for (std::vector<Packet>& packets : groups) {
            offered += packets.size();
            for (Packet& packet : packets) {
                // The break leaves this group only. The next group is still tried, and a smaller
                // packet there may fit where a large one did not.
                if (m_sendQueue.size() >= k_maxQueuedPackets || m_queuedBytes + packet.GetTotalLength() > k_maxQueuedBytes)
                    break;
                m_queuedBytes += packet.GetTotalLength();
                m_sendQueue.push_back(std::move(packet));
                ++queued;
            }
        }
    }
    if (queued < offered)
        Print(LogWarning, "The send queue is full; %u packets are dropped", unsigned(offered - queued));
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

void PacketManager::QueueReceivedAll(std::vector<Packet>& packets) {
    {
        std::lock_guard<std::mutex> lock(m_receiveMutex);
        for (Packet& packet : packets) m_receiveQueue.push_back(std::move(packet));
    }
    packets.clear();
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
    // A thread cannot join itself, so a call from the worker does nothing and leaves the thread
    // joinable for a later call.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace Network
