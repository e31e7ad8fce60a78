#include "network/udppacketmanager.h"

#include <chrono>

#include "kzframework/kzassert.h"
#include "network/packetslabs.h"

namespace Network {
namespace {

// How long one receive waits before it looks at the stop flag again.
constexpr int k_udpReceiveSliceMs = 50;

void Warn(const char* what, int line) {
    Print(LogWarning, "%s", what);
    PrintFunc("File:%s\nline:%d\n", "network/udppacketmanager", line);
}

}  // namespace

UDPPacketManager::UDPPacketManager(uint16_t port) : m_socket(port) {}

UDPPacketManager::~UDPPacketManager() {
    RaiseStop();
    Print(LogInfo, "UDPPacketManager. Waiting for workers to finish");
    Join(m_sendThread);
    m_socket.Close();
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        Join(m_receiveThread);
    }
    Print(LogInfo, "UDPPacketManager. Done, all workers are deleted");
}

void UDPPacketManager::Start() {
    m_stop = false;
    if (m_socket.IsBound()) StartReceiving();
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (!m_sendThread.joinable()) m_sendThread = std::thread(&UDPPacketManager::SendLoop, this);
}

void UDPPacketManager::Stop() { m_socket.Close(); }

void UDPPacketManager::StartReceiving() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (!m_receiveThread.joinable() && !m_stop) m_receiveThread = std::thread(&UDPPacketManager::ReceiveLoop, this);
}

void UDPPacketManager::ReceiveLoop() {
    // Datagrams come in bursts: one call takes what is queued, up to k_receiveSlots of them.
    // The slots' pages are only backed once a datagram that long has been written there.
    const std::unique_ptr<uint8_t[]> slots(new uint8_t[k_receiveSlots * k_receiveBufferSize]);
    UDPSocket::Received received[k_receiveSlots];
    // Their bytes go into reused blocks.
    PacketSlabs::Writer slabs;
    bool drained = true;
    // A closed socket has nothing more to give: the loop ends instead of failing on every pass.
    while (!m_stop && !m_socket.IsClosed()) {
        const long count = m_socket.ReceiveBatch(slots.get(), k_receiveBufferSize, k_receiveSlots, received,
                                                 k_udpReceiveSliceMs, drained);
        if (count == UDPSocket::k_timedOut) {
            drained = true;
            continue;
        }
        if (count < 0) {
            if (m_socket.IsClosed()) break;
            Warn("recvfrom", __LINE__);
            // A socket that keeps failing is retried at a walk, not in a spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A full batch may have left more behind: the next call looks before it waits.
        drained = size_t(count) < k_receiveSlots;
        for (long i = 0; i < count; ++i) {
            if (received[i].length > k_receiveBufferSize) {
                Warn("recvfrom: a datagram larger than the receive buffer is dropped", __LINE__);
                continue;
            }
            Packet packet =
                slabs.Make(slots.get() + size_t(i) * k_receiveBufferSize, static_cast<uint16_t>(received[i].length));
            packet.SetAddress(received[i].port, received[i].address);
            QueueReceived(std::move(packet));
        }
    }
}

void UDPPacketManager::SendLoop() {
    // Packets leave the queue in batches: a server pushing thousands per tick meets the lock
    // once per batch, not once per datagram.
    constexpr size_t k_batch = UDPSocket::k_maxBatch;
    std::vector<Packet> batch;
    batch.reserve(k_batch);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_sendMutex);
            m_inFlight = 0;
            while (m_sendQueue.empty()) {
                if (m_stop) return;
                m_drained.notify_all();
                m_queued.wait(lock);
            }
            while (!m_sendQueue.empty() && batch.size() < k_batch) {
                batch.push_back(std::move(m_sendQueue.front()));
                m_sendQueue.pop_front();
                m_queuedBytes -= batch.back().GetTotalLength();
            }
            m_inFlight = batch.size();
        }
        // Runs of ordinary datagrams leave in one call each; a broadcast goes alone.
        for (size_t at = 0; at < batch.size();) {
            size_t end = at;
            while (end < batch.size() && !batch[end].IsBroadcast()) ++end;
            bool sent = false;
            if (end > at) {
                const size_t count = end - at;
                const size_t accepted = m_socket.SendBatch(&batch[at], count);
                if (accepted < count) Warn("sendto", __LINE__);
                sent = accepted > 0;
                at = end;
            } else {
                m_socket.SetBroadcast(true);
                sent = m_socket.SendBatch(&batch[at++], 1) == 1;
                if (!sent) Warn("sendto", __LINE__);
                m_socket.SetBroadcast(false);
            }
            if (sent && m_socket.IsBound()) StartReceiving();
        }
        batch.clear();
    }
}

}  // namespace Network
