#pragma once
// The base of the UDP and TCP packet managers: a receive queue filled by the receive thread
// and a send queue drained by the send thread, each under its own lock. Both queues are
// bounded, so a flood from a peer or a stalled link cannot grow them without end.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "network/packet.h"

namespace Network {

class PacketManager {
public:
    // Packets a queue may hold.
    static constexpr size_t k_maxQueuedPackets = 8192;
    // Bytes the send queue may hold (TCP chunks are up to 32768 bytes).
    static constexpr size_t k_maxQueuedBytes = size_t(64) << 20;

    PacketManager() = default;
    PacketManager(const PacketManager&) = delete;
    PacketManager& operator=(const PacketManager&) = delete;
    virtual ~PacketManager() = default;

    // Blocks until the send queue is empty or the manager is stopped.
    virtual void WaitUntilSent();
    // The oldest received packet, or an empty packet.
    virtual Packet PopPacket();
    // Queues a copy for the send thread; false (and nothing queued) when the queue is full.
    virtual bool PushPacket(const Packet& packet);
    // Moves the groups' packets into the queue in order under one lock (those that no longer
    // fit are dropped) and wakes the send thread once; how many were queued.
    size_t PushPackets(std::vector<std::vector<Packet>>& groups);
    virtual void Stop() = 0;
    virtual uint32_t GetReceivedCount();

protected:
    // False when the receive queue is full; the packet is then not queued.
    bool QueueReceived(Packet packet);
    // Appends every packet in order under one lock, full queue or not (the caller stops
    // reading while the queue is full, so it overshoots by one batch at most); empties
    // `packets`.
    void QueueReceivedAll(std::vector<Packet>& packets);
    // Sets the stop flag and wakes every waiting worker.
    void RaiseStop();
    static void Join(std::thread& thread);

    std::atomic<bool> m_stop{false};
    std::vector<uint8_t> m_receiveBuffer;
    std::thread m_receiveThread;
    std::thread m_sendThread;
    std::mutex m_receiveMutex;
    std::mutex m_sendMutex;
    std::deque<Packet> m_receiveQueue;
    std::deque<Packet> m_sendQueue;
    size_t m_queuedBytes = 0;
    // Packets a send thread has taken from the queue and not yet sent.
    size_t m_inFlight = 0;
    std::condition_variable m_queued;
    std::condition_variable m_drained;
};

}  // namespace Network
