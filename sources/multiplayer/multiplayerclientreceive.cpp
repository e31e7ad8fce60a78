#include <algorithm>
#include <cstring>
#include <memory>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerclient.h"
#include "network/tcppacketmanager.h"
#include "statesync/istateprocessor.h"

// What the client does with each datagram and TCP chunk its packet managers received. The
// server is outside input: every length is checked against the bytes that came, and a state
// is installed only once it parsed whole.

namespace {

using StateSync::StateProcessorRegister;

// Reads little-endian values from a byte range; every read checks the bytes left.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, size_t at = 0) : m_data(data), m_size(size), m_at(at) {}
    template <typename T>
    bool Get(T& value) {
        if (m_at > m_size || m_size - m_at < sizeof(T)) return false;
        std::memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    bool GetString(std::string& text) {
        int32_t length = 0;
        if (!Get(length) || length < 0 || size_t(length) > m_size - m_at) return false;
        text.assign(reinterpret_cast<const char*>(m_data + m_at), size_t(length));
        m_at += size_t(length);
        return true;
    }
    // A run of `length` bytes: its start, or null when fewer are left.
    const uint8_t* Take(size_t length) {
        if (m_at > m_size || m_size - m_at < length) return nullptr;
        const uint8_t* start = m_data + m_at;
        m_at += length;
        return start;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
};

KZ::FileHandle ViewOf(const uint8_t* data, size_t size) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFileNoCopy>(data, uint64_t(size)), "");
}

KZ::FileHandle FileWith(const void* data, size_t size) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (size) file.Write(data, size);
    file.Seek(0);
    return file;
}

// The read position right after the slot and world-state number of a type-103 datagram.
constexpr size_t k_worldStateHeaderEnd = Datagram::k_prefixSize + 8;

}  // namespace

void MultiplayerClient::ProcessUDPPacket(Network::Packet packet) {
    UDPPacketHeader header;
    if (!Datagram::Parse(packet.GetData(), packet.GetLength(), header)) return;
    if (header.type == DiscoveryReplyPacket) {
        ReceiveDiscoveryReply(packet);
        return;
    }
    // Only the joined server speaks to this client.
    if (m_state == Offline || m_state == Idle || m_state == Recording || packet.GetAddress() != m_server.address ||
        packet.GetPort() != m_network.serverUDPPort)
        return;
    m_clientSlots = header.clientSlots;
    m_lastContact = Now();
    if (header.type == UpdatePacket) {
        ReceiveUpdateRecords(packet, header);
        return;
    }
    const uint32_t remote = m_acks.GetRemoteSequence();
    m_acks.Receive(header.sequence);
    for (auto it = m_awaiting.begin(); it != m_awaiting.end();) {
        uint32_t sequence = 0;
        std::memcpy(&sequence, it->GetData() + Datagram::k_sequenceOffset, 4);
        it = Datagram::AckWindow::Acknowledges(header, sequence) ? m_awaiting.erase(it) : std::next(it);
    }
    if (header.type == WorldStatePacket && !ReceiveWorldState(packet, header)) {
        // Not acknowledged: the server sends it again, or a whole state instead.
        m_acks.SetRemoteSequence(remote);
        m_acks.Forget();
    }
}

void MultiplayerClient::ReceiveDiscoveryReply(const Network::Packet& packet) {
    // A joined client is no longer looking.
    if (m_state == Connected || m_state == Paused) return;
    ByteReader in(packet.GetData(), packet.GetLength(), Datagram::k_prefixSize);
    ServerInfo server;
    if (!in.GetString(server.name) || !in.GetString(server.accessCode) || !in.GetString(server.procHash)) return;
    server.address = packet.GetAddress();
    if (m_localServers.count(server.address)) return;
    Print(LogInfo, "C: Discovered ServerInfo: %s (%s)", server.name.c_str(), Network::FormatAddress(server.address).c_str());
    m_localServers.emplace(server.address, server);
    m_userId = -1;
}

bool MultiplayerClient::ReceiveWorldState(const Network::Packet& packet, const UDPPacketHeader& header) {
    ByteReader in(packet.GetData(), packet.GetLength(), Datagram::k_prefixSize);
    int32_t slot = 0, number = 0;
    if (!in.Get(slot) || !in.Get(number) || slot < 0 || slot > 31) return false;
    if (slot != m_userId) {
        // The link of this slot; the connect waits at most the settings' connect time-out.
        const bool linked =
            m_tcp && m_tcp->Connect(m_server.address, static_cast<uint16_t>(m_network.serverTCPFirstPort + slot));
        m_showTCPWarning = !linked;
        m_userId = slot;
        UpdateAvatarEmotion(static_cast<unsigned char>(ConfigManager::GetIntVariable("avatarEmotion")));
    }
    if (header.groupSize <= 1) return ApplyWorldState(packet.GetData(), packet.GetLength(), number);
    if (m_mergeBuffer.size() < k_mergeBufferSize) m_mergeBuffer.assign(k_mergeBufferSize, 0);
    const size_t merged = m_worldStateFragments.Add(number, header, packet.GetData(), packet.GetLength(),
                                                    k_worldStateHeaderEnd, m_mergeBuffer);
    return merged > 0 && ApplyWorldState(m_mergeBuffer.data(), merged, number);
}

bool MultiplayerClient::ApplyWorldState(const uint8_t* bytes, size_t size, int32_t number) {
    ByteReader in(bytes, size, k_worldStateHeaderEnd);
    int32_t base = 0;
    uint32_t globalLength = 0, sectionsLength = 0;
    const uint8_t* global = nullptr;
    const uint8_t* sections = nullptr;
    if (!in.Get(base) || !in.Get(globalLength) || !(global = in.Take(globalLength)) || !in.Get(sectionsLength) ||
        !(sections = in.Take(sectionsLength)))
        return false;

    KZ::FileHandle newGlobal;
    StateSync::SectionTable newSections;
    if (base == 0) {
        if (globalLength != StateSync::Global::k_size) return false;
        newGlobal = FileWith(global, globalLength);
        if (!StateSync::ReadSectionTable(ViewOf(sections, sectionsLength), newSections)) return false;
    } else {
        if (number == m_currentWorldState) return true;  // already applied
        const StateSync::WorldState* from = base == m_currentWorldState ? &m_lastReceived : nullptr;
        for (const ReceivedState& kept : m_history)
            if (!from && kept.number == base) from = &kept.state;
        if (!from || !from->GetGlobal().GetPointerConst()) return false;
        // A delta that does not patch installs nothing: the state stays as it was.
        void* patched = nullptr;
        size_t patchedSize = 0;
        if (BDeltaPatch(from->GetGlobal().GetPointerConst(), from->GetGlobal().GetSize(), global, globalLength, &patched,
                        &patchedSize) != BDeltaOk)
            return false;
        newGlobal = FileWith(patched, patchedSize);
        std::free(patched);
        if (patchedSize != StateSync::Global::k_size) return false;
        KZ::FileHandle baseBlob(std::make_shared<KZ::MemoryFileAppenable>(), "");
        StateSync::WriteSectionTable(baseBlob, from->GetSections());
        void* blob = nullptr;
        size_t blobSize = 0;
        if (BDeltaPatch(baseBlob.GetPointerConst(), baseBlob.GetSize(), sections, sectionsLength, &blob, &blobSize) !=
            BDeltaOk)
            return false;
        const KZ::FileHandle blobFile = FileWith(blob, blobSize);
        std::free(blob);
        if (!StateSync::ReadSectionTable(blobFile, newSections)) return false;
    }
    // Strokes live for the one server tick that carried them: those of every state this frame
    // replaces before anyone read them go on into the new one, however many states arrive,
    // whole states too (a frame that outlasts the server's delta window gets those).
    std::vector<StateSync::WhiteboardStroke> unread;
    std::vector<StateSync::MaskStroke> unreadMasks;
    const bool installedBefore = m_lastReceived.GetGlobal().GetPointerConst() != nullptr;
    // Whether this frame installed one before, not whether this was its first datagram: a
    // state that takes several datagrams would otherwise carry the strokes the last frame
    // read, again and again, growing without end while whole states arrive.
    const bool carry = installedBefore && m_installedThisFrame && m_worldState;
    if (carry) {
        m_worldState->GetSections().Read(StateSync::Section::WhiteboardStrokes, unread);
        m_worldState->GetSections().Read(StateSync::Section::MaskStrokes, unreadMasks);
        KeepUnreadDrawingNodes();
    }
    // The kept state shares the received blocks: nothing writes them once they are received.
    m_history.emplace_back();
    m_history.back().number = m_currentWorldState;
    m_history.back().state.AdoptShared(m_lastReceived.GetGlobal(), m_lastReceived.GetSections());
    m_lastReceived.AdoptShared(newGlobal, newSections);
    InstallReceived();
    m_installedThisFrame = true;
    m_currentWorldState = number;
    if (carry && (!unread.empty() || !unreadMasks.empty())) KeepUnreadStrokes(unread, unreadMasks);
    return true;
}

void MultiplayerClient::InstallReceived() {
    if (!m_worldState) return;
    // The frame changes its own copy; the received blocks stay the base of the next delta.
    const KZ::FileHandle& global = m_lastReceived.GetGlobal();
    m_worldState->AdoptShared(FileWith(global.GetPointerConst(), global.GetSize()),
                              StateSync::SectionTable(m_lastReceived.GetSections()));
    m_worldState->SetChanged(true);
    m_worldState->SetReceived(true);
}

namespace {

// The older records first, as they were made.
template <class Record>
void PrependUnread(StateSync::SectionTable& sections, StateSync::Section section, const std::vector<Record>& unread) {
    if (unread.empty()) return;
    std::vector<Record> current;
    sections.Read(section, current);
    current.insert(current.begin(), unread.begin(), unread.end());
    sections.Write(section, current);
}

}  // namespace

void MultiplayerClient::KeepUnreadStrokes(const std::vector<StateSync::WhiteboardStroke>& unread,
                                          const std::vector<StateSync::MaskStroke>& unreadMasks) {
    PrependUnread(m_worldState->GetSections(), StateSync::Section::WhiteboardStrokes, unread);
    // Mask strokes too: a painted frame that the other engine never paints leaves its mask
    // different from the painter's.
    PrependUnread(m_worldState->GetSections(), StateSync::Section::MaskStrokes, unreadMasks);
}

void MultiplayerClient::KeepUnreadDrawingNodes() {
    std::vector<StateSync::DrawingNode> nodes;
    if (m_worldState->GetSections().IsEmpty(StateSync::Section::DrawingPoints)) return;
    m_worldState->GetSections().Read(StateSync::Section::DrawingPoints, nodes);
    // Entries past the 32 slots are no one's; a slot's node that the next state still holds
    // is read then, so only changed ones are kept (the reader takes a node once anyway).
    const size_t count = std::min(nodes.size(), size_t(32));
    for (size_t s = 0; s < count; ++s) {
        const StateSync::DrawingNode& node = nodes[s];
        if (node.kind == 0) continue;
        bool kept = false;
        for (auto it = m_unreadDrawingNodes.rbegin(); it != m_unreadDrawingNodes.rend(); ++it)
            if (it->first == int32_t(s)) {
                kept = std::memcmp(&it->second.position, &node.position, sizeof node.position) == 0 &&
                       it->second.kind == node.kind && it->second.stroke == node.stroke;
                break;
            }
        if (!kept) m_unreadDrawingNodes.emplace_back(int32_t(s), node);
    }
}

void MultiplayerClient::ReceiveUpdateRecords(const Network::Packet& packet, const UDPPacketHeader& header) {
    if (header.groupSize <= 1) {
        ApplyRecords(packet.GetData() + Datagram::k_prefixSize, packet.GetLength() - Datagram::k_prefixSize, true);
        return;
    }
    std::vector<uint8_t> record;
    if (m_updateFragments.Add(packet.GetData(), packet.GetLength(), header, record))
        ApplyRecords(record.data(), record.size(), false);
}

void MultiplayerClient::ApplyRecords(const uint8_t* bytes, size_t size, bool all) {
    if (!m_worldState || size == 0) return;
    const KZ::FileHandle records = ViewOf(bytes, size);
    // A record that does not parse ends the datagram: what follows it cannot be found.
    do {
        if (!StateProcessorRegister::ProcessState(*m_worldState, records, false)) return;
    } while (all && records.Remaining() > 0);
}

void MultiplayerClient::ProcessTCPPacket(Network::Packet packet) {
    if (packet.IsEmpty()) return;
    const bool framed = m_tcpAssembly.Feed(packet.GetData(), packet.GetLength(), [this](const uint8_t* body, size_t size) {
        // One record per message; bytes after it are not read.
        ApplyRecords(body, size, false);
    });
    if (framed) return;
    // A length that cannot frame a message: the rest of the stream cannot be trusted.
    Print(LogWarning, "C: A TCP message of %llu bytes cannot be framed; the link is closed",
          static_cast<unsigned long long>(m_tcpAssembly.GetRefusedLength()));
    m_tcpAssembly.Reset();
    if (m_tcp) m_tcp->Stop();
}
