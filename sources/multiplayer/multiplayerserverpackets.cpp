#include <bit>
#include <chrono>
#include <cstring>
#include <memory>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/recordlimits.h"
#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"

// What the server does with each received datagram and TCP chunk. Clients are outside
// input: every record is applied through the processors, which check its bytes, and a
// record that names a slot may only change its sender's own (or slot 0, which a
// narration's playback drives).

using StateSync::StateProcessorRegister;

namespace {

KZ::FileHandle PacketView(const uint8_t* data, size_t size) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFileNoCopy>(data, uint64_t(size)), "");
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    const int32_t length = static_cast<int32_t>(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&length);
    out.insert(out.end(), p, p + 4);
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

void MultiplayerServer::Push(const Network::Packet& packet) {
    ++m_datagramsSent;
    if (m_udp) {
        m_udp->PushPacket(packet);
    } else if (m_packetSink) {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        m_packetSink(packet);
    }
}

void MultiplayerServer::PushAll(std::vector<std::vector<Network::Packet>>& packets) {
    size_t count = 0;
    for (const auto& group : packets) count += group.size();
    if (count == 0) return;
    m_datagramsSent += count;
    if (m_udp) {
        m_udp->PushPackets(packets);
    } else if (m_packetSink) {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        for (const auto& group : packets)
            for (const Network::Packet& packet : group) m_packetSink(packet.Joined());
    }
    packets.clear();
}

bool MultiplayerServer::IgnoreGlobalFor(int slot) const {
    const uint8_t owner = m_worldState.Read<uint8_t>(StateSync::Global::k_narrationMenuState + 1);
    return owner != 0 && owner != slot;
}

bool MultiplayerServer::AppendRecord(const KZ::FileHandle& file, int slot, bool ignoreGlobal, uint32_t type,
                                     StateSync::IStateProcessor::AppendTarget target) {
    m_entry.resize(target.entrySize);
    if (!file.Read(m_entry.data(), target.entrySize)) {
        Print(LogWarning, "State record: payload of type %u is cut short or refused", type);
        return false;
    }
    // Past the shares (or a room-wide record while another user leads the narration menu)
    // the entry is read past: the records behind it still apply.
    if (!ignoreGlobal) m_appended.Add(slot, target.section, m_entry.data(), target.entrySize);
    return true;
}

bool MultiplayerServer::RefuseRecord(uint32_t type, uint64_t bytes) {
    ++m_refusedRecords;
    const double now = Now();
    if (now - m_refusalWarningTime >= k_dropWarningSeconds) {
        Print(LogWarning, "S: %llu update records refused as too large (the last of type %u, %llu bytes, its bound %llu)",
              static_cast<unsigned long long>(m_refusedRecords), type, static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(RecordLimits::MaxRecordBytes(type)));
        m_refusedRecords = 0;
        m_refusalWarningTime = now;
    }
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    ++m_figures.refusedRecords;
    return false;
}

bool MultiplayerServer::ApplyRecord(const KZ::FileHandle& file, int slot, bool ignoreGlobal, bool alone) {
    const uint64_t at = file.Tell();
    // A TCP message or fragment group is one record: its size is what is left. Records that
    // share a datagram are bounded by the datagram.
    const uint64_t bytes = file.Remaining();
    int32_t type = 0, named = 0;
    bool other = false;
    if (bytes >= 4 && file.Read(&type, 4)) {
        if (alone && bytes > RecordLimits::MaxRecordBytes(uint32_t(type))) return RefuseRecord(uint32_t(type), bytes);
        // Strokes are gathered for the tick, within each sender's share.
        const auto target = StateProcessorRegister::GetAppendTarget(uint32_t(type));
        if (target.section >= 0) return AppendRecord(file, slot, ignoreGlobal, uint32_t(type), target);
    }
    file.Seek(at);
    // Whether the record is per-user or room-wide does not matter: drawing points are a
    // room-wide section entry yet name a slot, and menus open or party mode are per-user
    // values that name none.
    if (file.Remaining() >= 8 && file.Read(&type, 4) && file.Read(&named, 4))
        other = StateProcessorRegister::NamesSlot(uint32_t(type)) && named != 0 && named != slot;
    file.Seek(at);
    if (!other) return StateProcessorRegister::ProcessState(m_worldState, file, ignoreGlobal);
    // Another client's slot: the record is read past and changes nothing of the room.
    const bool read = StateProcessorRegister::ProcessState(m_discard, file, false);
    if (m_discard.GetSections().GetFile().GetSize() > (uint64_t(1) << 20)) m_discard.Reset();
    return read;
}

void MultiplayerServer::ApplyRecords(const KZ::FileHandle& file, int slot, bool all) {
    const bool ignoreGlobal = IgnoreGlobalFor(slot);
    do {
        // A record that does not parse leaves the rest of the message unreadable.
        if (!ApplyRecord(file, slot, ignoreGlobal, !all)) return;
    } while (all && file.Remaining() > 0);
}

void MultiplayerServer::Connect(ClientKey key, uint32_t address, uint16_t port) {
    int slot = 1;
    while (slot < k_slotCount && (m_slotBits & (1u << slot))) ++slot;
    if (slot == k_slotCount) {
        Print(LogWarning, "S: Could not connect client, all slots full: IP: %s Port: %d",
              Network::FormatAddress(address).c_str(), int(port));
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slotBits |= 1u << slot;
        ClientRecord& client = m_clients[key];
        client.slot = static_cast<uint8_t>(slot);
        client.lastHeard = 0.0;
        if (size_t(slot) < m_tcp.size()) {
            // The slot's port serves this client's address alone; a link left from the
            // slot's earlier holder goes.
            m_tcp[slot]->AllowOnly(address);
            m_tcp[slot]->DropConnections();
        }
    }
    m_tcpAssembly[slot].Reset();
    Event("S: Connected client: IP: %s Port: %d Slot: %u", Network::FormatAddress(address).c_str(), int(port),
          unsigned(slot));
    Print(LogGraphics, "Bit field: %u", m_slotBits.load());
}

void MultiplayerServer::Reply(const ClientKey key, ClientRecord& client, uint8_t type) {
    UDPPacketHeader header;
    header.sequence = client.sequence++;
    header.ack = client.received.GetRemoteSequence();
    header.ackBitfield = client.received.GetAckBitfield();
    header.type = type;
    header.clientSlots = m_slotBits;
    const KZ::FileHandle body = ConstructPacketBody(m_replyBuffer, header);
    Network::Packet packet(m_replyBuffer.data(), static_cast<uint16_t>(body.Tell()));
    packet.SetAddress(static_cast<uint16_t>(key >> 32), static_cast<uint32_t>(key));
    Push(packet);
}

void MultiplayerServer::HandlePacket(const Network::Packet& packet) {
    UDPPacketHeader header;
    if (packet.IsEmpty() || !Datagram::Parse(packet.GetData(), packet.GetLength(), header)) return;
    const uint32_t address = packet.GetAddress();
    const uint16_t port = packet.GetPort();
    if (header.type == DiscoveryRequestPacket) {
        UDPPacketHeader reply;
        reply.type = DiscoveryReplyPacket;
        reply.groupSize = 0;
        const KZ::FileHandle body = ConstructPacketBody(m_replyBuffer, reply);
        std::vector<uint8_t> datagram(m_replyBuffer.begin(), m_replyBuffer.begin() + body.Tell());
        PutString(datagram, GetServerName());
        PutString(datagram, GetAccessCode());
        PutString(datagram, StateProcessorRegister::GetProcessorHash());
        if (datagram.size() > Datagram::k_size) return;
        Network::Packet answer(datagram.data(), static_cast<uint16_t>(datagram.size()));
        answer.SetAddress(port, address);
        Push(answer);
        return;
    }
    const ClientKey key = ClientKey(address) | ClientKey(port) << 32;
    auto found = m_clients.find(key);
    if (found == m_clients.end()) {
        Connect(key, address, port);
        found = m_clients.find(key);
        if (found == m_clients.end()) return;
    }
    ClientRecord& client = found->second;
    // Bookkeeping.
    client.lastHeard = Now();
    client.loss = static_cast<int32_t>((3200u - 100u * unsigned(std::popcount(header.ackBitfield))) / 32u);
    client.received.Receive(header.sequence);
    // Acknowledgements: only this client's own messages, by their sequence.
    for (uint32_t j = 0; j <= 32; ++j) {
        if (j > 0 && !((header.ackBitfield >> (j - 1)) & 1u)) continue;
        const uint32_t acknowledged = header.ack - j;
        for (auto it = client.pendingAcks.begin(); it != client.pendingAcks.end();) {
            if (it->sequence != acknowledged) {
                ++it;
                continue;
            }
            if (header.type != KeepAlivePacket) client.lastAckedState = it->stateNumber;
            it = client.pendingAcks.erase(it);
        }
    }
    if (header.type == KeepAlivePacket) {
        Reply(key, client, KeepAlivePacket);
        return;
    }
    if (header.type != UpdatePacket) return;
    if (header.groupSize <= 1) {
        const size_t payload = packet.GetLength() - Datagram::k_prefixSize;
        if (payload == 0) return;
        const KZ::FileHandle file = PacketView(packet.GetData() + Datagram::k_prefixSize, payload);
        ApplyRecords(file, client.slot, true);
        return;
    }
    std::vector<uint8_t> record;
    if (!m_fragments.Add(packet.GetData(), packet.GetLength(), header, record, key)) return;
    const KZ::FileHandle file = PacketView(record.data(), record.size());
    ApplyRecords(file, client.slot, false);
}

void MultiplayerServer::HandleTCPPacket(const Network::Packet& packet, int slot) {
    if (packet.IsEmpty() || packet.GetLength() == 0 || slot < 0 || slot >= k_slotCount) return;
    Network::StreamAssembler& assembly = m_tcpAssembly[slot];
    const bool ignoreGlobal = IgnoreGlobalFor(slot);
    const bool framed = assembly.Feed(packet.GetData(), packet.GetLength(), [&](const uint8_t* body, size_t size) {
        if (size == 0) return;
        const KZ::FileHandle file = PacketView(body, size);
        ApplyRecord(file, slot, ignoreGlobal, true);
    });
    if (!framed) {
        // A length that frames nothing: the slot's stream starts over with its next link.
        Print(LogWarning, "S: A TCP message of %llu bytes on slot %d cannot be framed; the link is closed",
              static_cast<unsigned long long>(assembly.GetRefusedLength()), slot);
        assembly.Reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (size_t(slot) < m_tcp.size()) m_tcp[slot]->DropConnections();
    }
}

bool MultiplayerServer::ReceiveDatagrams(Network::UDPPacketManager& udp) {
    // Everything waiting leaves the socket's queue now: discovery requests are answered at
    // once, the rest waits its turn behind what earlier ticks left over.
    uint64_t dropped = 0;
    for (uint32_t n = udp.GetReceivedCount(); n > 0; --n) {
        if (m_stopped) return false;
        Network::Packet packet = udp.PopPacket();
        if (packet.IsEmpty()) break;
        UDPPacketHeader header;
        if (Datagram::Parse(packet.GetData(), packet.GetLength(), header) && header.type == DiscoveryRequestPacket) {
            HandlePacket(packet);
            continue;
        }
        m_backlogBytes += packet.GetLength();
        m_backlog.push_back(std::move(packet));
        while (m_backlog.size() > k_maxBacklog || m_backlogBytes > k_maxBacklogBytes) {
            m_backlogBytes -= m_backlog.front().GetLength();
            m_backlog.pop_front();
            ++dropped;
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(k_receiveBudgetSeconds);
    while (!m_backlog.empty()) {
        if (m_stopped) return false;
        const Network::Packet packet = std::move(m_backlog.front());
        m_backlog.pop_front();
        m_backlogBytes -= packet.GetLength();
        HandlePacket(packet);
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (dropped == 0) return true;
    m_droppedDatagrams += dropped;
    {
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_figures.droppedDatagrams += dropped;
    }
    const double now = Now();
    if (now - m_backlogWarningTime < k_dropWarningSeconds) return true;
    Print(LogWarning, "S: %llu datagrams dropped: more arrived than the room could handle (%zu waiting)",
          static_cast<unsigned long long>(m_droppedDatagrams), m_backlog.size());
    m_droppedDatagrams = 0;
    m_backlogWarningTime = now;
    return true;
}

bool MultiplayerServer::ReceiveStreams(const std::vector<std::shared_ptr<Network::TCPPacketManager>>& tcp) {
    // The slots take turns at coming first, so a busy link cannot keep the others waiting
    // tick after tick; chunks left over stay queued at their link.
    const int count = int(tcp.size());
    if (count == 0) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(k_receiveBudgetSeconds);
    const int first = m_firstStreamSlot % count;
    m_firstStreamSlot = (first + 1) % count;
    bool handled = false;
    for (int i = 0; i < count; ++i) {
        const int slot = (first + i) % count;
        for (uint32_t n = tcp[slot]->GetReceivedCount(); n > 0; --n) {
            if (m_stopped) return false;
            if (handled && std::chrono::steady_clock::now() >= until) {
                m_firstStreamSlot = slot;
                return true;
            }
            const Network::Packet packet = tcp[slot]->PopPacket();
            if (packet.IsEmpty()) break;
            HandleTCPPacket(packet, slot);
            handled = true;
        }
    }
    return true;
}
