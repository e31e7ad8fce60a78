/*
 * Keeps one client's link to a room and carries its state changes there. Init creates the packet
 * managers and sets Idle, so it comes before Connect or Record; each Update then drains received
 * packets, sends or records what is queued, and lays unacknowledged changes over the world state
 * again. Records enter through QueueRecord and gather in m_pendingDatagram, a view over
 * m_buildBuffer, then move to m_sendQueue and, once sent, to m_awaiting. Because new update
 * datagrams are built in that one buffer, each must be pushed or copied out before the next is
 * started.
 */
#include "multiplayer/multiplayerclient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <chrono>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"
#include "statesync/updaterecords.h"
#include "statesync/worldstate.h"

namespace {

using Types = StateSync::IStateProcessor::Types;

KZ::FileHandle NewMemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

// Values of unbounded size: they close the pending datagram and travel in datagrams of their
// own, cut into fragments as needed.
bool TakesFlushPath(Types type) {
    switch (type) {
    case Types::UserAudioBuffer:
    case Types::ShaderUniforms:
    case Types::AttachedShaderUniforms:
    case Types::UserGeometry:
    case Types::CountingPoints:
    case Types::ArrowDecorations:
    case Types::BoxDecorations:
    case Types::AngleMeasurements:
    case Types::LengthMeasurements:
    case Types::SurfaceTagOpacities:
    case Types::TransferFunctionColors:
    case Types::TransferFunctionOpacity:
    case Types::IndependentMeshTransforms:
    case Types::PaletteRaster:
    case Types::AttachedPaletteRaster:
    case Types::PaletteHash:
    case Types::AttachedPaletteHash:
    case Types::MultiTrackingSeries: return true;
    default: return false;
    }
}

double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fragments one record may take: a receiver gathers no larger groups.
constexpr size_t k_maxRecordBytes = size_t(Datagram::k_maxGroupSize) * (Datagram::k_maxPayload - 4);

}  // namespace

MultiplayerClient::MultiplayerClient(StateSync::WorldState* worldState)
    : m_worldState(worldState), m_clock([] { return MonotonicSeconds(); }) {}

MultiplayerClient::~MultiplayerClient() {
    // The receive and send threads end before the members they feed go.
    m_udp.reset();
    m_tcp.reset();
}

void MultiplayerClient::Init() {
    // Does nothing while a UDP manager exists, even one that Disconnect has stopped; Deinit must
    // release it before Init builds a new pair.
    if (m_udp) return;
    const int localPort = ConfigManager::GetIntVariable("localUDP");
    m_udp = std::make_shared<Network::UDPPacketManager>(
        localPort > 0 && localPort <= 65535 ? static_cast<uint16_t>(localPort) : uint16_t(0));
    m_udp->Start();
    // On a repeated Init the buffer already has this size, so resize neither moves nor clears it
    // and the pending datagram's view stays valid.
    m_buildBuffer.resize(Datagram::k_size);
    m_mergeBuffer.assign(k_mergeBufferSize, 0);
    m_worldStateFragments.Clear();
    m_updateFragments.Clear();
    // A pending update datagram survives: it is the first to go out once connected.
    m_sendQueue.clear();
    m_awaiting.clear();
    m_history.clear();
    m_tcp = std::make_shared<Network::TCPPacketManager>(m_network.clientTCPFirstPort, m_network.clientTCPLastPort);
    m_tcp->SetConnectTimeout(m_network.connectTimeoutMs);
    m_tcp->Prepare();
    m_tcpAssembly.Reset();
    m_acks.Clear();
    m_state = Idle;
    m_lastReceived.Reset();
    if (m_worldState) m_worldState->Reset();
    m_currentWorldState = 0;
    m_userId = -1;
    m_time = 0.0;
}

void MultiplayerClient::Connect(const ServerInfo& server, const std::string& accessCode) {
    m_menusDirty = {true, true};
    m_muted = true;
    // A room with an empty code admits anyone. On a mismatch the earlier server and state stay,
    // though the menus are already marked dirty and the client muted.
    if (server.accessCode.empty() || server.accessCode == accessCode) {
        m_server = server;
        m_state = Connected;
        // Time-outs count from here; a contact time left from an earlier room could make the next
        // Update disconnect at once.
        m_lastContact = Now();
        m_outgoingSequence = 0;
        m_acks.Clear();
    }
    Print(LogInfo, "%lu\n", static_cast<unsigned long>(m_server.address));
}

void MultiplayerClient::Disconnect() {
    m_server = ServerInfo();
    m_state = Offline;
    m_userId = -1;
    if (m_udp) m_udp->Stop();
    if (m_tcp) m_tcp->Stop();
    m_menusDirty = {true, true};
    m_muted = false;
}

void MultiplayerClient::Deinit() {
    m_udp.reset();
    m_tcp.reset();
}

void MultiplayerClient::DiscoverLocalServers() {
    m_localServers.clear();
    if (!m_udp) return;
    // Built apart from the build buffer, which may hold the pending update datagram.
    std::vector<uint8_t> buffer(Datagram::k_prefixSize);
    const KZ::FileHandle body = ConstructPacketBody(buffer, NewUDPPacketHeader(DiscoveryRequestPacket));
    Network::Packet packet(buffer.data(), static_cast<uint16_t>(body.Tell()));
    packet.SetAddress(m_network.serverUDPPort, m_network.discoveryAddress);
    packet.SetBroadcast();
    m_udp->PushPacket(packet);
}

std::vector<ServerInfo> MultiplayerClient::GetLocalServerList() const {
    std::vector<ServerInfo> servers;
    for (const auto& entry : m_localServers) servers.push_back(entry.second);
    return servers;
}

void MultiplayerClient::Record(const KZ::FileHandle& file) {
    m_state = Recording;
    m_recordFile = file;
    m_userId = 0;
    m_recordedProjects.clear();
}

void MultiplayerClient::Update(float dt) {
    m_time += dt;
    if (m_state == Offline) return;
    if (m_state == Connected) SendProfile();
    DrainPacketManagers();
    if (m_state == Offline) return;
    m_worldStateFragments.DropBelow(m_currentWorldState);
    switch (m_state) {
    case Idle:
        // No room joined: the datagrams an idle client queued are dropped.
        m_sendQueue.clear();
        m_awaiting.clear();
        break;
    case Connected:
    case Paused:
        if (Now() - m_lastContact > k_timeoutSeconds) {
            Print(LogInfo, "C: Lost connection with %s (%s)", m_server.name.c_str(),
                  Network::FormatAddress(m_server.address).c_str());
            Disconnect();
            Deinit();
        } else {
            SendToServer();
        }
        break;
    case Recording:
        // A request for 1401 bytes can never be met, so this pushes the open datagram into the
        // queue, from where the next call records it.
        if (m_pendingDatagram.Valid()) CheckUpdatePacketSize(Datagram::k_size + 1);
        RecordQueuedDatagrams();
        break;
    case Offline: break;
    }
    // Runs after sending, so a datagram queued again here leaves with the next SendToServer at the
    // earliest.
    AgeAwaitingDatagrams();
    while (m_history.size() > k_windowLength) m_history.pop_front();
    if (m_state == Paused)
        m_awaiting.clear();
    else
        ReapplyUnacknowledged();
}

void MultiplayerClient::SendProfile() {
    UpdateUserName(ConfigManager::GetStringVariable("avatarName"));
    UpdateUserAffiliation(ConfigManager::GetStringVariable("avatarAffiliation"));
    UpdateUserColor(ConfigManager::GetIntVariable("avatarColorARGB"));
    UpdateIsMuted();
    UpdateUserAvatarInfo(ConfigManager::GetStringVariable("avatarGlbURL"),
                         static_cast<unsigned char>(ConfigManager::GetIntVariable("avatarGlbVersion")));
}

void MultiplayerClient::DrainPacketManagers() {
    m_installedThisFrame = false;
    m_unreadDrawingNodes.clear();
    // Copies: a time-out inside processing may release the managers.
    if (std::shared_ptr<Network::UDPPacketManager> udp = m_udp) {
        for (Network::Packet p = udp->PopPacket(); !p.IsEmpty(); p = udp->PopPacket()) ProcessUDPPacket(p);
    }
    if (std::shared_ptr<Network::TCPPacketManager> tcp = m_tcp)
        for (Network::Packet p = tcp->PopPacket(); !p.IsEmpty(); p = tcp->PopPacket()) ProcessTCPPacket(p);
}

void MultiplayerClient::SendToServer() {
    // An open datagram goes out even when it holds only a header, which still carries the
    // acknowledgements. It is pushed before ConstructPacketBody writes the next header over the
    // same buffer.
    if (m_pendingDatagram.Valid()) {
        PushUpdatePacket(m_pendingDatagram);
        m_pendingDatagram = ConstructPacketBody(m_buildBuffer, NewUDPPacketHeader(UpdatePacket));
    }
    if (!m_udp) return;
    // With no update datagram open and nothing waiting to be resent, a keep-alive carries the
    // acknowledgements instead.
    if (m_sendQueue.empty()) {
        std::vector<uint8_t> buffer(Datagram::k_prefixSize);
        const KZ::FileHandle body = ConstructPacketBody(buffer, NewUDPPacketHeader(KeepAlivePacket));
        Network::Packet packet(buffer.data(), static_cast<uint16_t>(body.Tell()));
        packet.SetAddress(m_network.serverUDPPort, m_server.address);
        m_udp->PushPacket(packet);
        return;
    }
    while (!m_sendQueue.empty()) {
        m_udp->PushPacket(m_sendQueue.front());
        m_awaiting.push_back(std::move(m_sendQueue.front()));
        m_sendQueue.pop_front();
    }
}

void MultiplayerClient::AgeAwaitingDatagrams() {
    // The oldest datagrams leave the window here. One with retries left is queued again with its
    // count lowered by one and its old sequence number: a count of 2 allows two further sends,
    // with 1 and then 0, after which it is dropped. The byte is read as signed, so 128 and above
    // count as none left.
    while (m_awaiting.size() > k_windowLength) {
        const Network::Packet& oldest = m_awaiting.front();
        if (oldest.GetLength() > Datagram::k_retriesOffset &&
            static_cast<int8_t>(oldest.GetData()[Datagram::k_retriesOffset]) > 0) {
            // Copied out because the retry byte must change and pop_front below destroys the
            // packet that `oldest` refers to.
            std::vector<uint8_t> bytes(oldest.GetData(), oldest.GetData() + oldest.GetLength());
            --bytes[Datagram::k_retriesOffset];
            Network::Packet again(bytes.data(), oldest.GetLength());
            again.SetAddress(oldest.GetPort(), oldest.GetAddress());
            m_sendQueue.push_back(std::move(again));
        }
        m_awaiting.pop_front();
    }
}

namespace {

// Values that change every frame or that a peer merges itself: a newer state from the server
// already carries what matters of them, so they are not laid over it again.
bool IsReappliedLocally(int32_t field) {
    switch (field) {
    case Types::HeadTransform:
    case Types::HandleTransforms:
    case Types::TimepointID:
    case Types::AttachedTimepointID:
    case Types::IsMoviePlaying:
    case Types::IsAttachedMoviePlaying:
    case Types::FrameHz:
    case Types::AttachedFrameHz:
    case Types::MultiTrackingHash:
    case Types::IsMirrorModeEnabled:
    case Types::UserAudioBuffer:
    case Types::ShaderUniforms:
    case Types::AttachedShaderUniforms:
    case Types::UserGeometry:
    case Types::CountingPoints:
    case Types::ArrowDecorations:
    case Types::BoxDecorations:
    case Types::MultiTrackingSeries:
    case Types::DrawingPoints: return false;
    default: return true;
    }
}

}  // namespace

void MultiplayerClient::ReapplyUnacknowledged() {
    if (!m_worldState) return;
    // Goes in the order the datagrams were last sent, so where two of them set the same value the
    // later one wins.
    for (const Network::Packet& datagram : m_awaiting) {
        UDPPacketHeader header;
        if (!Datagram::Parse(datagram.GetData(), datagram.GetLength(), header) || datagram.GetLength() <= 35) return;
        int32_t field = 0;
        // Only the field id at the start of the payload decides whether the datagram is laid over
        // the state.
        std::memcpy(&field, datagram.GetData() + Datagram::k_prefixSize, 4);
        if (!IsReappliedLocally(field)) continue;
        const KZ::FileHandle record(std::make_shared<KZ::MemoryFileNoCopy>(
                                        const_cast<uint8_t*>(datagram.GetData()) + Datagram::k_prefixSize,
                                        uint64_t(datagram.GetLength() - Datagram::k_prefixSize)),
                                    "");
        StateSync::StateProcessorRegister::ProcessState(*m_worldState, record, false);
    }
}

// ---- datagram building ----------------------------------------------------------------------

UDPPacketHeader MultiplayerClient::NewUDPPacketHeader(uint8_t type) {
    UDPPacketHeader header;
    // Each call uses up a sequence number, which is why WritePendingPacketFragments fills in the
    // headers of later fragments by hand.
    header.sequence = m_outgoingSequence++;
    header.ack = m_acks.GetRemoteSequence();
    header.ackBitfield = m_acks.GetAckBitfield();
    header.type = type;
    return header;
}

// Makes sure a datagram is open, starting a fresh one when `n` more bytes do not fit. At position
// 1300, 100 bytes still fit the 1400, while 101 push the datagram and start another; k_size + 1
// always forces a new one. A fresh datagram has 1366 bytes free, so the caller must cut up
// anything larger.
void MultiplayerClient::CheckUpdatePacketSize(size_t n) {
    if (m_pendingDatagram.Valid() && m_pendingDatagram.Tell() + n <= Datagram::k_size) return;
    if (m_pendingDatagram.Valid()) PushUpdatePacket(m_pendingDatagram);
    m_pendingDatagram = ConstructPacketBody(m_buildBuffer, NewUDPPacketHeader(UpdatePacket));
}

// Starts at the front of the build buffer, over whatever an open pending datagram has there, so
// that one must be pushed first.
KZ::FileHandle MultiplayerClient::CreateUpdatePacket(int32_t fieldId) {
    KZ::FileHandle handle = ConstructPacketBody(m_buildBuffer, NewUDPPacketHeader(UpdatePacket));
    KZ::Write(handle, fieldId);
    return handle;
}

// Only the handle's position is used: the bytes come from the build buffer, so the handle must be
// a view over it.
void MultiplayerClient::PushUpdatePacket(const KZ::FileHandle& handle) {
    PushUpdatePacket(Network::Packet(m_buildBuffer.data(), static_cast<uint16_t>(handle.Tell())));
}

void MultiplayerClient::PushUpdatePacket(Network::Packet packet) {
    packet.SetAddress(m_network.serverUDPPort, m_server.address);
    m_sendQueue.push_back(std::move(packet));
}

// An entry is the client's time, a 32-bit length and the payload without its datagram prefix.
void MultiplayerClient::WriteRecordEntry(const uint8_t* bytes, size_t size) {
    if (!m_recordFile.Valid()) return;
    KZ::Write(m_recordFile, m_time);
    KZ::Write(m_recordFile, static_cast<int32_t>(size));
    m_recordFile.Write(bytes, size);
}

void MultiplayerClient::RecordQueuedDatagrams() {
    for (const Network::Packet& datagram : m_sendQueue)
        if (datagram.GetLength() > Datagram::k_prefixSize)
            WriteRecordEntry(datagram.GetData() + Datagram::k_prefixSize, datagram.GetLength() - Datagram::k_prefixSize);
    m_sendQueue.clear();
}

// `handle` holds a datagram prefix, a four-byte field id and the value, or with recordOnly just
// the id and value. The prefix only takes up space: the headers sent are made anew here.
void MultiplayerClient::WritePendingPacketFragments(const KZ::FileHandle& handle, bool recordOnly) {
    const uint64_t start = recordOnly ? 0 : Datagram::k_prefixSize;
    const uint64_t size = handle.GetSize();
    const auto* bytes = static_cast<const uint8_t*>(handle.GetPointerConst());
    if (!bytes || size < start + 4) return;
    // A recording takes the record uncut as one entry, before the size limit for sending applies.
    if (m_state == Recording) {
        WriteRecordEntry(bytes + start, size - start);
        return;
    }
    // The limit is 6400 fragments of 1362 bytes, 8716800 in all, which also keeps the group fields
    // within 16 bits.
    if (size - start - 4 > k_maxRecordBytes) {
        Print(LogWarning, "C: An update record of %llu bytes is too large to send", static_cast<unsigned long long>(size - start));
        return;
    }
    if (!m_pendingDatagram.Valid()) CheckUpdatePacketSize(Datagram::k_size + 1);
    int32_t field = 0;
    std::memcpy(&field, bytes + start, 4);
    const uint8_t* rest = bytes + start + 4;
    uint64_t left = size - start - 4;
    uint32_t sequence = 0;
    // The pending header is already written, so its sequence is read back from the buffer for the
    // other fragments to share.
    std::memcpy(&sequence, m_buildBuffer.data() + Datagram::k_sequenceOffset, 4);
    KZ::Write(m_pendingDatagram, field);
    std::vector<std::vector<uint8_t>> fragments;
    // Each fragment repeats the field id, leaving 1400 - 34 - 4 = 1362 bytes for the value. A
    // value of 3000 bytes in a fresh datagram becomes 1362, 1362 and 276 bytes with group ids 0, 1
    // and 2. The comparison is strict, so a remainder that fits exactly stays in the last
    // fragment.
    for (uint64_t room; left > (room = Datagram::k_size - m_pendingDatagram.Tell());) {
        m_pendingDatagram.Write(rest, room);
        rest += room;
        left -= room;
        fragments.emplace_back(m_buildBuffer.begin(), m_buildBuffer.end());
        // Fragments share the first one's sequence: the counter does not advance.
        UDPPacketHeader header;
        header.sequence = sequence;
        header.ack = m_acks.GetRemoteSequence();
        header.ackBitfield = m_acks.GetAckBitfield();
        header.type = UpdatePacket;
        header.groupID = static_cast<uint16_t>(fragments.size());
        m_pendingDatagram = ConstructPacketBody(m_buildBuffer, header);
        KZ::Write(m_pendingDatagram, field);
    }
    m_pendingDatagram.Write(rest, left);
    fragments.emplace_back(m_buildBuffer.begin(), m_buildBuffer.begin() + m_pendingDatagram.Tell());
    m_pendingDatagram = ConstructPacketBody(m_buildBuffer, NewUDPPacketHeader(UpdatePacket));
    const uint16_t count = static_cast<uint16_t>(fragments.size());
    for (std::vector<uint8_t>& fragment : fragments) {
        // The group size is known only once everything is cut, so it is patched into each finished
        // header; a lone fragment keeps the default of 1.
        if (count > 1) std::memcpy(fragment.data() + Datagram::k_groupSizeOffset, &count, 2);
        PushUpdatePacket(Network::Packet(fragment.data(), static_cast<uint16_t>(fragment.size())));
    }
}

void MultiplayerClient::QueueRecord(Types type, const KZ::FileHandle& record) {
    const uint64_t size = record.GetSize();
    const auto* bytes = static_cast<const uint8_t*>(record.GetPointerConst());
    if (!bytes || size < 4) return;
    // The unsigned comparison also keeps a negative type from indexing the array.
    if (uint32_t(type) < uint32_t(k_countedFields)) ++m_sentRecords[size_t(type)];
    // A record larger than an empty datagram's room is cut into fragments, never truncated.
    if (TakesFlushPath(type) || size > Datagram::k_maxPayload) {
        // Closes the open datagram first, so this record does not share a datagram with earlier
        // ones.
        CheckUpdatePacketSize(Datagram::k_size + 1);
        const KZ::FileHandle file = NewMemoryFile();
        // Fills the 34 bytes that WritePendingPacketFragments skips when recordOnly is false.
        file.Write(m_buildBuffer.data(), Datagram::k_prefixSize);
        file.Write(bytes, size);
        WritePendingPacketFragments(file, false);
        return;
    }
    // At most 1366 bytes get here, so the record fits a fresh datagram whole.
    CheckUpdatePacketSize(size);
    m_pendingDatagram.Write(bytes, size);
}

