#include "network/udppacketmanager.h"

#include <chrono>

#include "kzframework/kzassert.h"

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
    m_receiveBuffer.resize(k_receiveBufferSize);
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
    // A closed socket has nothing more to give: the loop ends instead of failing on every pass.
    while (!m_stop && !m_socket.IsClosed()) {
        uint32_t address = 0;
        uint16_t port = 0;
        const long received =
            m_socket.Receive(m_receiveBuffer.data(), m_receiveBuffer.size(), address, port, k_udpReceiveSliceMs);
        if (received == UDPSocket::k_timedOut) continue;
        if (received < 0) {
            if (m_socket.IsClosed()) break;
            Warn("recvfrom", __LINE__);
            // A socket that keeps failing is retried at a walk, not in a spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (size_t(received) > m_receiveBuffer.size()) {
            Warn("recvfrom: a datagram larger than the receive buffer is dropped", __LINE__);
            continue;
        }
        Packet packet(m_receiveBuffer.data(), static_cast<uint16_t>(received));
        packet.SetAddress(port, address);
        QueueReceived(std::move(packet));
    }
}

void UDPPacketManager::SendLoop() {
    // Packets leave the queue in batches: a server pushing thousands per tick meets the lock
    // once per batch, not once per datagram.
    constexpr size_t k_batch = 64;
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
                m_queuedBytes -= batch.back().GetLength();
            }
            m_inFlight = batch.size();
        }
        for (const Packet& packet : batch) {
            if (packet.IsBroadcast()) m_socket.SetBroadcast(true);
            const long sent = m_socket.Send(packet.GetData(), packet.GetLength(), packet.GetAddress(), packet.GetPort());
            if (sent < 0)
                Warn("sendto", __LINE__);
            else if (m_socket.IsBound())
                StartReceiving();
            if (packet.IsBroadcast()) m_socket.SetBroadcast(false);
        }
        batch.clear();
    }
}

}  // namespace Network
