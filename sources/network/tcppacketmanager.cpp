/*
 * Runs one TCP link on background threads. ReceiveLoop reads the open connections, checks their
 * framing and passes whole messages to the receive queue; SendLoop writes the send queue to the
 * connections. On the client a failed send leads to Reconnect, and a quiet link produces a
 * keep-alive whose sending tests the link. m_stop ends the loops, while m_receiveStop ends the
 * receive thread alone. Prepare has to come before Listen or Connect, because it gives the receive
 * buffer its size.
 */
#include "network/tcppacketmanager.h"

#include <poll.h>

#include <chrono>
#include <vector>

#include "kzframework/kzassert.h"

namespace Network {
namespace {

// A steady clock, so setting the system time neither triggers nor delays a keep-alive.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int k_acceptSliceMs = 50;
constexpr int k_tcpReceiveSliceMs = 10;

}  // namespace

TCPPacketManager::TCPPacketManager(uint16_t port) : m_server(true), m_socket(port, 0) {}

TCPPacketManager::TCPPacketManager(uint16_t firstPort, uint16_t lastPort)
    : m_server(false), m_socket(firstPort, lastPort) {}

TCPPacketManager::~TCPPacketManager() {
    RaiseStop();
    Print(LogInfo, "TCPPacketManager. Waiting for workers to finish");
    // The send thread goes first, because its Reconnect also closes and opens the socket and
    // handles the receive thread. After this join nothing competes with Stop.
    Join(m_sendThread);
    Stop();
    Join(m_acceptThread);
    Print(LogInfo, "TCPPacketManager. Done, all workers are deleted");
}

void TCPPacketManager::Prepare() {
    m_stop = false;
    m_receiveBuffer.resize(k_receiveBufferSize);
}

bool TCPPacketManager::Listen() {
    if (!m_server || !m_socket.Listen()) return false;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (!m_acceptThread.joinable()) m_acceptThread = std::thread(&TCPPacketManager::AcceptLoop, this);
    if (!m_receiveThread.joinable()) m_receiveThread = std::thread(&TCPPacketManager::ReceiveLoop, this);
    if (!m_sendThread.joinable()) m_sendThread = std::thread(&TCPPacketManager::SendLoop, this);
    return true;
}

bool TCPPacketManager::Connect(uint32_t address, uint16_t port) {
    if (m_server) return false;
    // Lets a stopped manager connect again; with the flag still set StartReceiving would start no
    // thread.
    m_stop = false;
    // A second connect replaces the link: the running receive thread ends first.
    StopReceiving();
    const int result = m_socket.Connect(address, port, m_connectTimeoutMs, m_stop);
    if (result != 0) {
        m_connectFailed = true;
        return false;
    }
    m_connectFailed = false;
    // Stored only after success. Keep-alives carry this address, and Reconnect treats port 0 as
    // having no link to restore.
    m_address = address;
    m_port = port;
    m_lastActivity = NowMs();
    StartReceiving();
    // Locked only now because StartReceiving takes the same mutex, which one thread cannot lock
    // twice.
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // A send thread that ended with Stop still counts as held: this manager served its link.
    if (!m_sendThread.joinable()) m_sendThread = std::thread(&TCPPacketManager::SendLoop, this);
    return true;
}

void TCPPacketManager::Stop() {
    RaiseStop();
    m_socket.Close();
    // With the port at 0, a Reconnect that begins later returns without connecting.
    m_address = 0;
    m_port = 0;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    Join(m_receiveThread);
}

// A packet that SendLoop is already sending still goes out; the loop notices afterwards that it
// has left the queue.
void TCPPacketManager::ClearSendQueue() {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendQueue.clear();
    m_queuedBytes = 0;
}

size_t TCPPacketManager::GetConnectionCount() const {
    if (m_server) return m_socket.GetClients().size();
    const TCPConnectionPtr own = m_socket.GetOwn();
    return own && !own->IsClosed() ? 1 : 0;
}

void TCPPacketManager::StartReceiving() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_receiveStop = false;
    // m_stop is tested under the lock. Stop raises it before taking this mutex, so either the flag
    // is seen here or Stop joins the new thread.
    if (!m_receiveThread.joinable() && !m_stop) m_receiveThread = std::thread(&TCPPacketManager::ReceiveLoop, this);
}

void TCPPacketManager::StopReceiving() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_receiveStop = true;
    // Joins while holding m_threadMutex, so ReceiveLoop must never take that mutex.
    Join(m_receiveThread);
    m_receiveStop = false;
}

void TCPPacketManager::WaitSlice(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_sendMutex);
    // Only a stop cuts the pause short; a newly queued packet does not.
    m_queued.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop.load(); });
}

void TCPPacketManager::AcceptLoop() {
    // The extra pause keeps the loop from spinning if AcceptPending returns a nonzero result
    // without having waited.
    while (!m_stop)
        if (m_socket.AcceptPending(k_acceptSliceMs) != 0) WaitSlice(k_acceptSliceMs);
}

void TCPPacketManager::ReceiveLoop() {
    m_lastActivity = NowMs();
    // After a reconnection this is a new thread on a new stream, so unfinished messages of the old
    // link are dropped.
    m_incoming.clear();
    while (!m_stop && !m_receiveStop) {
        std::vector<TCPConnectionPtr> connections;
        if (m_server) {
            connections = m_socket.GetClients();
        } else if (TCPConnectionPtr own = m_socket.GetOwn(); own && !own->IsClosed()) {
            connections.push_back(own);
        }
        // Connections that have gone take their unfinished message with them.
        for (auto it = m_incoming.begin(); it != m_incoming.end();) {
            bool open = false;
            for (const TCPConnectionPtr& c : connections) open |= c == it->second.connection;
            it = open ? std::next(it) : m_incoming.erase(it);
        }
        if (connections.empty()) {
            WaitSlice(m_server ? k_acceptSliceMs : k_tcpReceiveSliceMs);
        } else if (GetReceivedCount() >= k_maxQueuedPackets) {
            // The owner is behind: the peer waits in the kernel's buffers, not in ours.
            WaitSlice(k_tcpReceiveSliceMs);
        } else {
            ReceiveFrom(connections);
        }
        const bool quiet = NowMs() - m_lastActivity > k_keepAliveMs;
        if (!m_server && quiet && !m_sendingLarge && !m_connectFailed) {
            const uint8_t zeros[8] = {};
            Packet keepAlive(zeros, sizeof zeros);
            keepAlive.SetAddress(m_port, m_address);
            {
                std::lock_guard<std::mutex> lock(m_sendMutex);
                // A single place outside the queue: a newer keep-alive replaces an unsent one, and
                // SendLoop takes it only when no packet is queued.
                m_pendingKeepAlive = keepAlive;
            }
            m_queued.notify_one();
            // Counts as activity, so a silent link gets about one keep-alive per k_keepAliveMs and
            // not one per pass.
            m_lastActivity = NowMs();
        }
    }
}

void TCPPacketManager::ReceiveFrom(const std::vector<TCPConnectionPtr>& connections) {
    std::vector<pollfd> entries;
    // Keeps entries in the order of connections, since the loop below pairs them by index.
    for (const TCPConnectionPtr& c : connections) entries.push_back({c->GetHandle(), POLLIN, 0});
    // The wait for data is also the loop's pace.
    if (::poll(entries.data(), entries.size(), k_tcpReceiveSliceMs) <= 0) return;
    for (size_t i = 0; i < connections.size() && !m_stop; ++i) {
        if (!entries[i].revents) continue;
        const TCPConnectionPtr& connection = connections[i];
        const long received = m_socket.Receive(connection, m_receiveBuffer.data(), m_receiveBuffer.size());
        if (received > 0) {
            m_lastActivity = NowMs();
            Incoming& incoming = m_incoming[connection.get()];
            incoming.connection = connection;
            const uint8_t* data = m_receiveBuffer.data();
            if (!incoming.framing.Feed(data, size_t(received))) {
                Print(LogWarning, "A TCP message of %llu bytes cannot be framed; the link is closed",
                      static_cast<unsigned long long>(incoming.framing.GetRefusedLength()));
                m_socket.CloseClient(connection, m_server);
                // Destroys what incoming refers to, so nothing may use it after this.
                m_incoming.erase(connection.get());
                continue;
            }
            // If 1400 bytes arrive and the last message ends at 1000, those 1000 join the held
            // chunks and are queued with them, while the other 400 are held for the next message.
            const size_t whole = incoming.framing.GetLastBoundary();
            if (whole > 0) {
                incoming.held.emplace_back(data, static_cast<uint16_t>(whole));
                QueueReceivedAll(incoming.held);
            }
            if (whole < size_t(received))
                incoming.held.emplace_back(data + whole, static_cast<uint16_t>(size_t(received) - whole));
        } else if (received == 0) {
            // The peer closed: the server forgets the connection; the client's send thread
            // reconnects at its next send.
            m_socket.CloseClient(connection, m_server);
        }
    }
}

// A packet stays at the front of the queue while it is being sent. WaitUntilSent therefore covers
// it by the queue alone, and m_inFlight is not used here.
void TCPPacketManager::SendLoop() {
    for (;;) {
        Packet packet;
        bool queued = false;
        {
            std::unique_lock<std::mutex> lock(m_sendMutex);
            while (m_sendQueue.empty()) {
                if (m_pendingKeepAlive && !m_sendingLarge) {
                    packet = *m_pendingKeepAlive;
                    m_pendingKeepAlive.reset();
                    break;
                }
                if (m_stop) return;
                m_drained.notify_all();
                // The time limit matters because WaitSlice waits on the same condition, so a
                // notify_one may wake a thread there instead of this one.
                m_queued.wait_for(lock, std::chrono::milliseconds(100));
            }
            if (packet.IsEmpty()) {
                if (m_stop) return;
                packet = m_sendQueue.front();
                queued = true;
            }
        }
        if (m_server && m_socket.GetClients().empty()) {
            // Nobody to send to yet: the packet stays queued.
            WaitSlice(k_tcpReceiveSliceMs);
            continue;
        }
        // The result is not used: a packet whose send failed leaves the queue like a sent one and
        // is not repeated on a new link.
        SendToAll(packet);
        if (!queued) continue;
        std::lock_guard<std::mutex> lock(m_sendMutex);
        // ClearSendQueue may have run during the send and another packet may be in front. The
        // local copy keeps its bytes alive, so an equal pointer cannot be a reused address.
        if (!m_sendQueue.empty() && m_sendQueue.front().GetData() == packet.GetData()) {
            m_queuedBytes -= m_sendQueue.front().GetTotalLength();
            m_sendQueue.pop_front();
        }
    }
}

bool TCPPacketManager::SendToAll(const Packet& queued) {
    // A stream takes one run of bytes.
    const Packet packet = queued.Joined();
    if (!m_server) {
        const TCPConnectionPtr own = m_socket.GetOwn();
        // A missing connection counts as a failed send, which is how a keep-alive brings a lost
        // link back.
        if (own && m_socket.SendAll(own, packet.GetData(), packet.GetLength(), m_stop)) return true;
        if (!m_stop) Reconnect();
        return false;
    }
    bool all = true;
    for (const TCPConnectionPtr& connection : m_socket.GetClients()) {
        if (m_socket.SendAll(connection, packet.GetData(), packet.GetLength(), m_stop)) continue;
        all = false;
        // The slot's client connects again from its side.
        if (!m_stop) m_socket.CloseClient(connection, true);
    }
    return all;
}

void TCPPacketManager::Reconnect() {
    // Copied first, because Stop may set both to 0 from another thread meanwhile.
    const uint32_t address = m_address;
    const uint16_t port = m_port;
    if (port == 0) return;
    // The receive thread has to end before the socket it reads is closed and connected anew.
    StopReceiving();
    m_socket.Close();
    if (m_stop) return;
    const int result = m_socket.Connect(address, port, m_connectTimeoutMs, m_stop);
    if (result == TCPSocket::k_accessDenied) {
        // The receive thread stays stopped, so no keep-alive starts another attempt; a queued
        // packet still does.
        m_connectFailed = true;
        return;
    }
    m_connectFailed = false;
    // Refused or silent: the receive thread keeps making keep-alives, each a new attempt.
    StartReceiving();
}

}  // namespace Network
