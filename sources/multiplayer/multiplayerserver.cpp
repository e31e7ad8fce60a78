#include "multiplayer/multiplayerserver.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzassert.h"
#include "multiplayer/roomserviceanswers.h"
#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "taskmanager/taskmanager.h"

// The server's lifecycle and tick. Packet handling is in multiplayerserverpackets.cpp, the
// distribution of states in multiplayerserverdistribution.cpp.

namespace {

double MonotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

MultiplayerServer::MultiplayerServer() : MultiplayerServer(Network::Settings::FromEnvironment()) {}

MultiplayerServer::MultiplayerServer(const Network::Settings& settings)
    : m_settings(settings), m_tcpAssembly(k_slotCount) {
    m_worldState.Reset();
    m_discard.Reset();
    CloseSteamVRHome();
}

MultiplayerServer::~MultiplayerServer() { Stop(); }

std::string MultiplayerServer::LocalUserName() {
    // getpwuid_r: the name of the account the process runs as, not an environment guess.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::string();
}

bool MultiplayerServer::Run() {
    CloseSteamVRHome();
    return Run(LocalUserName());
}

void MultiplayerServer::PrepareWithoutNetwork() {
    m_sending = true;
    m_usableCores = TaskManager::UsableCoreCount();
    m_stateNumber = 0;
    m_worldState.Reset();
    m_lastSupplementalName.clear();
    // Datagrams an earlier run left over belong to that run.
    m_backlog.clear();
    m_backlogBytes = 0;
}

bool MultiplayerServer::Run(const std::string& name) {
    if (m_thread.joinable()) return true;
    auto udp = std::make_shared<Network::UDPPacketManager>(m_settings.serverUDPPort);
    if (!udp->IsBound()) {
        Print(LogWarning, "S: Could not bind the server's UDP port %u", unsigned(m_settings.serverUDPPort));
        return false;
    }
    udp->Start();
    std::vector<std::shared_ptr<Network::TCPPacketManager>> tcp;
    for (int slot = 0; slot < k_slotCount; ++slot) {
        auto manager = std::make_shared<Network::TCPPacketManager>(
            static_cast<uint16_t>(m_settings.serverTCPFirstPort + slot));
        manager->Prepare();
        // Nobody holds the slot yet: its port takes no connection until a client does.
        manager->AllowOnly(0);
        if (!manager->Listen())
            Print(LogWarning, "S: Could not listen on TCP port %u", unsigned(m_settings.serverTCPFirstPort + slot));
        tcp.push_back(std::move(manager));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_udp = std::move(udp);
        m_tcp = std::move(tcp);
        m_serverName = name;
        // Slots of clients still remembered from an earlier run take their addresses again.
        for (const auto& [key, client] : m_clients) m_tcp[client.slot]->AllowOnly(static_cast<uint32_t>(key));
    }
    Print(LogInfo, "Starting server: %s", name.c_str());
    PrepareWithoutNetwork();
    {
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_figures = TickFigures();
    }
    m_stopped = false;
    m_thread = std::thread(&MultiplayerServer::ThreadMain, this);
    return true;
}

void MultiplayerServer::Stop() {
    m_stopped = true;
    m_sending = false;
    if (m_thread.joinable()) m_thread.join();
    std::shared_ptr<Network::UDPPacketManager> udp;
    std::vector<std::shared_ptr<Network::TCPPacketManager>> tcp;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        udp = std::move(m_udp);
        tcp = std::move(m_tcp);
        m_udp.reset();
        m_tcp.clear();
    }
    // The managers' destructors end their threads, outside the lock.
}

std::vector<MultiplayerServer::ClientInfo> MultiplayerServer::GetClientInfo() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ClientInfo> info;
    for (const auto& [key, client] : m_clients)
        info.push_back({static_cast<int32_t>(key & 0xFFFFFFFFu), static_cast<int32_t>(key >> 32), client.loss,
                        client.name, client.slot, client.lastAckedState});
    return info;
}

std::string MultiplayerServer::GetServerName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverName;
}

std::string MultiplayerServer::GetAccessCode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accessCode;
}

void MultiplayerServer::SetAccessCode(const std::string& code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accessCode = code;
}

void MultiplayerServer::SetStatusPoster(StatusPoster poster) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statusPoster = std::move(poster);
}

void MultiplayerServer::SetEventSink(EventSink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventSink = std::move(sink);
}

void MultiplayerServer::SetClock(Clock clock) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

double MultiplayerServer::Now() const { return m_clock ? m_clock() : MonotonicNow(); }

uint16_t MultiplayerServer::GetUDPPort() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_udp ? m_udp->GetPort() : 0;
}

MultiplayerServer::TickFigures MultiplayerServer::GetTickFigures() const {
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    TickFigures figures = m_figures;
    figures.datagramsSent = m_datagramsSent.load();
    figures.deltaSeconds = double(m_deltaNanoseconds.load()) * 1e-9;
    return figures;
}

void MultiplayerServer::Event(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Print(LogInfo, "%s", line);
    EventSink sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sink = m_eventSink;
    }
    if (sink) sink(line);
}

void MultiplayerServer::ThreadMain() {
    while (!m_stopped) {
        const int64_t period = m_tickPeriodMs.load();
        if (period > 0) std::this_thread::sleep_for(std::chrono::milliseconds(period));
        if (m_stopped) break;
        const auto start = std::chrono::steady_clock::now();
        try {
            Loop(double(period) * 0.001);
        } catch (const std::exception& e) {
            Print(LogError, "S: The tick failed: %s", e.what());
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        ++m_figures.ticks;
        if (m_figures.durations.size() >= 4096) m_figures.durations.erase(m_figures.durations.begin());
        m_figures.durations.push_back(took);
    }
}

void MultiplayerServer::Drop(std::map<ClientKey, ClientRecord>::iterator client) {
    const uint32_t address = static_cast<uint32_t>(client->first);
    const uint8_t slot = client->second.slot;
    // A sender without a slot keeps no fragments.
    m_fragments.DropSource(client->first);
    Event("S: Lost connection with client: IP: %s Port: %d Slot: %u", Network::FormatAddress(address).c_str(),
          int(client->first >> 32), unsigned(slot));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slotBits &= ~(1u << slot);
        m_clients.erase(client);
        // The freed slot's port hears nobody until the next client takes the slot.
        if (slot < m_tcp.size()) {
            m_tcp[slot]->AllowOnly(0);
            m_tcp[slot]->DropConnections();
        }
    }
    m_tcpAssembly[slot].Reset();
    Print(LogGraphics, "Bit field: %u", m_slotBits.load());
}

void MultiplayerServer::Loop(double dt) {
    using namespace StateSync;
    // 1: the room service hears how full the room is.
    if (m_updateSecretary) {
        m_statusTimer += dt;
        if (m_statusTimer > k_statusPeriodSeconds) {
            PostStatus();
            m_statusTimer = 0.0;
        }
    }
    const uint32_t startSlots = m_slotBits;
    // 3: a narration menu owner who left gives the menu back.
    const uint8_t owner = m_worldState.Read<uint8_t>(Global::k_narrationMenuState + 1);
    if (owner != 0 && (owner >= 32 || !(m_slotBits & (1u << owner))))
        m_worldState.Write<uint16_t>(Global::k_narrationMenuState, 0);
    // 4-5: what arrived before this tick; later arrivals wait for the next one.
    std::shared_ptr<Network::UDPPacketManager> udp;
    std::vector<std::shared_ptr<Network::TCPPacketManager>> tcp;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        udp = m_udp;
        tcp = m_tcp;
    }
    // A stop while packets are taken ends the tick at once.
    if (udp && !ReceiveDatagrams(*udp)) return;
    if (!ReceiveStreams(tcp)) return;
    // 6: silence.
    const double now = Now();
    std::vector<ClientKey> lost;
    for (auto& [key, client] : m_clients) {
        const double silent = now - client.lastHeard;
        m_worldState.Write<uint8_t>(Global::k_inactiveUsers + client.slot, silent > k_inactiveSeconds ? 1 : 0);
        if (silent > k_lostSeconds) lost.push_back(key);
    }
    for (ClientKey key : lost) Drop(m_clients.find(key));
    // 7: a spinning project turns about the world's z axis through its own position.
    if (m_worldState.Read<uint8_t>(Global::k_spinData) != 0) {
        glm::mat4 m = m_worldState.Read<glm::mat4>(Global::k_projectTransformation);
        const glm::vec3 t(m[3]);
        m[3] = glm::vec4(0.0f, 0.0f, 0.0f, m[3].w);
        const glm::mat4 turned = glm::translate(glm::mat4(1.0f), t) *
                                 glm::rotate(glm::mat4(1.0f), float(dt * -0.5), glm::vec3(0.0f, 0.0f, 1.0f)) * m;
        m_worldState.Write(Global::k_projectTransformation, turned);
    }
    // The host's list of clients shows the names the users sent (the records fill the world
    // state on this thread; the list is read under the mutex from others).
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_clients) {
            std::string name = m_worldState.GetUserName(entry.second.slot);
            if (name != entry.second.name) entry.second.name = std::move(name);
        }
    }
    // The tick's strokes join the state in one write per list.
    if (m_appended.GetPendingEntries() > 0) {
        m_appended.Flush(m_worldState.GetSections());
        m_worldState.SetChanged(true);
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_figures.mostTickEntries = std::max(m_figures.mostTickEntries, m_appended.GetRoomUse().entries);
    }
    // 8-9: every client gets the state and the voices; the supplemental image goes over TCP.
    std::shared_ptr<const SentState> sent = Distribute();
    SendSupplementalImage(startSlots);
    m_lastSupplementalName = m_worldState.GetSupplementalName();
    const uint32_t slots = m_slotBits;
    // 10: messages still queued for a slot whose client left go nowhere.
    if (slots != startSlots && slots != 0) {
        for (int slot = 0; slot < int(tcp.size()); ++slot)
            if ((startSlots & (1u << slot)) && !(slots & (1u << slot))) tcp[slot]->ClearSendQueue();
    }
    // 11: the last one out leaves an empty room behind.
    if (slots != startSlots && slots == 0) ResetSharedState();
    // 12-14.
    ++m_stateNumber;
    m_history.push_back(std::move(sent));
    while (m_history.size() > k_historyLength) m_history.pop_front();
    for (auto& entry : m_clients)
        while (entry.second.pendingAcks.size() > k_pendingAckLength) entry.second.pendingAcks.pop_front();
    // 15: strokes and drawing points live for the one tick that carried them.
    SectionTable& sections = m_worldState.GetSections();
    sections.Write(WhiteboardStrokes, std::vector<WhiteboardStroke>());
    sections.Write(MaskStrokes, std::vector<MaskStroke>());
    sections.Write(DrawingPoints, std::vector<DrawingNode>(32));
    NewAppendTick();
    uint64_t held = sections.GetFile().GetSize();
    for (const auto& kept : m_history)
        if (kept) held += HeldBytes(*kept);
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    m_figures.heldStateBytes = held;
    m_figures.mostHeldStateBytes = std::max(m_figures.mostHeldStateBytes, held);
}

void MultiplayerServer::NewAppendTick() {
    const uint64_t dropped = m_appended.NewTick();
    if (dropped == 0 && m_droppedEntries == 0) return;
    m_droppedEntries += dropped;
    {
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_figures.droppedEntries += dropped;
    }
    // A flood would warn every tick: once in a while is enough to see it.
    const double now = Now();
    if (now - m_dropWarningTime < k_dropWarningSeconds) return;
    Print(LogWarning, "S: %llu stroke entries dropped past the limits of %u entries (%llu bytes) per client and %u "
          "(%llu bytes) per room and tick", static_cast<unsigned long long>(m_droppedEntries),
          AppendedEntries::k_maxSenderEntries, static_cast<unsigned long long>(AppendedEntries::k_maxSenderBytes),
          AppendedEntries::k_maxRoomEntries, static_cast<unsigned long long>(AppendedEntries::k_maxRoomBytes));
    m_droppedEntries = 0;
    m_dropWarningTime = now;
}

void MultiplayerServer::ResetSharedState() {
    using namespace StateSync;
    SectionTable& sections = m_worldState.GetSections();
    for (int section : {OpenedProject, AttachedProject, ShaderUniforms, AttachedShaderUniforms})
        sections.Write(section, std::string());
    for (uint32_t offset : {Global::k_shaderVariant, Global::k_attachedShaderVariant, Global::k_colorPalette,
                            Global::k_attachedColorPalette})
        m_worldState.Write<int32_t>(offset, -1);
    m_worldState.Write(Global::k_colorMatrix, glm::ivec4(-1));
    m_worldState.Write(Global::k_attachedColorMatrix, glm::ivec4(-1));
    m_worldState.SetSupplemental(std::string(), KZ::FileHandle());
}

void MultiplayerServer::PostStatus() {
    StatusPoster poster;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        poster = m_statusPoster;
    }
    if (!poster) return;
    poster(RoomService::StatusBody(int32_t(m_clients.size()), StateSync::StateProcessorRegister::GetProcessorHash()));
}
