#pragma once
// Hosts one multiplayer room on this machine. Clients (slots 1 to 31) send update records in
// datagrams to one UDP port and large records over their slot's TCP port; the server applies
// them to its own world state and, once per tick, sends every client the state, whole or as
// a binary delta against the newest state that client acknowledged, relays every user's
// latest voice samples and, over TCP, the supplemental image when it changes or someone joins.
// Clients that fall silent are flagged inactive and later dropped.
//
// Threads: the host calls Run, Stop and the getters; the server thread runs the tick and all
// packet handling; one send job per client and tick runs on the process-wide task manager
// (the server thread takes the jobs no worker has started, so a tick never waits on a pool
// that is busy or gone).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/appendedentries.h"
#include "multiplayer/datagram.h"
#include "multiplayer/recordfragments.h"
#include "network/networksettings.h"
#include "network/packet.h"
#include "network/streamassembler.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

namespace Network {
class UDPPacketManager;
class TCPPacketManager;
}  // namespace Network

class MultiplayerServer {
public:
    static constexpr int k_slotCount = 32;
    static constexpr size_t k_historyLength = 33;
    static constexpr size_t k_pendingAckLength = 33;
    // Seconds of silence after which a client is shown inactive, and after which it is gone.
    static constexpr double k_inactiveSeconds = 1.0;
    static constexpr double k_lostSeconds = 10.0;
    // A blob that grew or shrank by more than this goes whole instead of as a delta.
    static constexpr uint64_t k_maxBlobChangeForDelta = 5000;
    static constexpr size_t k_tcpChunk = 32768;
    static constexpr double k_statusPeriodSeconds = 10.0;
    // Seconds between two warnings about strokes dropped past the limits.
    static constexpr double k_dropWarningSeconds = 10.0;
    // Seconds of a tick spent on received datagrams, and again on TCP chunks: what a flood
    // leaves over waits for the next tick, so discovery requests (answered as soon as they
    // are taken) and ticks keep their pace whatever arrives.
    static constexpr double k_receiveBudgetSeconds = 0.008;
    // Datagrams (and their bytes) waiting for a later tick; beyond them the oldest are
    // dropped, as a full socket would drop them.
    static constexpr size_t k_maxBacklog = 8192;
    static constexpr size_t k_maxBacklogBytes = size_t(16) << 20;

    // Address in the low 32 bits (first dotted number most significant), UDP port above.
    using ClientKey = uint64_t;
    // Monotonic seconds; silence is measured on it, so a clock set back removes nobody.
    using Clock = std::function<double()>;
    // Hands the status JSON text to the room service; installed by whoever knows its address.
    using StatusPoster = std::function<void(const std::string& body)>;

    // A world state sent to a client and not yet acknowledged: the sequence of its last datagram.
    struct PendingAck {
        ClientKey clientKey = 0;
        uint32_t sequence = 0;
        int32_t stateNumber = 0;
    };

    struct ClientRecord {
        std::string name;
        double lastHeard = 0.0;
        uint32_t sequence = 0;
        Datagram::AckWindow received;
        int32_t lastAckedState = 0;
        int32_t loss = 0;
        uint8_t slot = 0;
        // The newest k_pendingAckLength states sent to this client and not yet acknowledged.
        // Each client keeps its own window: a shared one would drop the entries of a crowded
        // room's states before their clients could answer.
        std::deque<PendingAck> pendingAcks;
    };

    struct ClientInfo {
        int32_t ip = 0;
        int32_t port = 0;
        int32_t loss = 0;
        std::string name;
        // Beyond the host's usual columns: the client's slot and the newest state it
        // acknowledged (0: none yet, so it is sent whole states).
        int32_t slot = 0;
        int32_t lastAckedState = 0;
    };

    // Figures of the ticks since Run, for the host's display and the benchmark.
    struct TickFigures {
        uint64_t ticks = 0;
        uint64_t datagramsSent = 0;
        // Seconds the last ticks took (at most 4096, oldest first).
        std::vector<double> durations;
        // Seconds spent in BDeltaDiff, summed over all send jobs.
        double deltaSeconds = 0.0;
        // The most stroke entries one tick's state carried, and those dropped past the shares.
        uint32_t mostTickEntries = 0;
        uint64_t droppedEntries = 0;
        // Bytes of state the room held after the last tick (its sections and the sent states
        // it keeps as delta bases), and the most after any tick.
        uint64_t heldStateBytes = 0;
        uint64_t mostHeldStateBytes = 0;
        // Update records refused as larger than their type's bound (RecordLimits), and
        // datagrams dropped from a backlog longer than k_maxBacklog or k_maxBacklogBytes.
        uint64_t refusedRecords = 0;
        uint64_t droppedDatagrams = 0;
    };

    MultiplayerServer();
    explicit MultiplayerServer(const Network::Settings& settings);
    ~MultiplayerServer();
    MultiplayerServer(const MultiplayerServer&) = delete;
    MultiplayerServer& operator=(const MultiplayerServer&) = delete;

    // Starts the room under `name`; does nothing while a server thread exists. False (nothing
    // started) when the UDP port cannot be bound.
    bool Run(const std::string& name);
    // Under the name of the user running the process.
    bool Run();
    void Stop();
    bool IsRunning() const { return !m_stopped; }

    // A copy: the caller may keep it while the server changes.
    std::vector<ClientInfo> GetClientInfo() const;
    std::string GetServerName() const;
    std::string GetAccessCode() const;
    void SetAccessCode(const std::string& code);
    void SetUpdateSecretary(bool update) { m_updateSecretary = update; }
    void SetStatusPoster(StatusPoster poster);
    // Ending a SteamVR Home process is a Windows matter: nothing runs it here.
    static void CloseSteamVRHome() {}
    // The name of the user running the process ("" when none is known).
    static std::string LocalUserName();

    void SetClock(Clock clock);
    void SetTickPeriodMs(int64_t period) { m_tickPeriodMs = period; }
    const Network::Settings& GetSettings() const { return m_settings; }
    uint16_t GetUDPPort() const;
    uint32_t GetSlotBits() const { return m_slotBits.load(); }
    int32_t GetStateNumber() const { return m_stateNumber.load(); }
    TickFigures GetTickFigures() const;
    // Lines about joins and losses ("S: ..."), for a host that prints them.
    using EventSink = std::function<void(const std::string& line)>;
    void SetEventSink(EventSink sink);

    // ---- server thread (public for the fuzz target and the tests, which run it alone) -----
    void HandlePacket(const Network::Packet& packet);
    void HandleTCPPacket(const Network::Packet& packet, int slot);
    // One tick of nominal length `dt` seconds.
    void Loop(double dt);
    // Replies and world states are pushed to the UDP manager; without one (the fuzz target
    // and unit tests) they are handed here instead.
    using PacketSink = std::function<void(const Network::Packet& packet)>;
    void SetPacketSink(PacketSink sink) { m_packetSink = std::move(sink); }
    // The server's own state; the caller owns the server thread's role while using it.
    StateSync::WorldState& GetWorldState() { return m_worldState; }
    const std::map<ClientKey, ClientRecord>& GetClients() const { return m_clients; }
    size_t GetPendingAckCount() const {
        size_t count = 0;
        for (const auto& entry : m_clients) count += entry.second.pendingAcks.size();
        return count;
    }
    size_t GetHistoryLength() const { return m_history.size(); }
    // Fragments of the clients' fragmented records, bounded per client and in all.
    const Datagram::RecordFragments& GetFragments() const { return m_fragments; }
    // The entries of this tick's strokes, bounded per client and in all.
    const AppendedEntries& GetAppendedEntries() const { return m_appended; }
    // Readies the state and buffers as Run does, without sockets or a thread.
    void PrepareWithoutNetwork();

private:
    struct TickContext;
    struct SentState;
    void ThreadMain();
    void ResetSharedState();
    void PostStatus();
    void Connect(ClientKey key, uint32_t address, uint16_t port);
    void Drop(std::map<ClientKey, ClientRecord>::iterator client);
    void ApplyRecords(const KZ::FileHandle& file, int slot, bool all);
    // `alone`: the message holds this record only, and is measured against its bound.
    bool ApplyRecord(const KZ::FileHandle& file, int slot, bool ignoreGlobal, bool alone);
    // Counts and (now and then) reports a record above its type's bound; false.
    bool RefuseRecord(uint32_t type, uint64_t bytes);
    // Receive steps: discovery requests answered as they are taken, other datagrams and TCP
    // chunks handled within the tick's budget. False when the server stopped meanwhile.
    bool ReceiveDatagrams(Network::UDPPacketManager& udp);
    bool ReceiveStreams(const std::vector<std::shared_ptr<Network::TCPPacketManager>>& tcp);
    bool IgnoreGlobalFor(int slot) const;
    bool AppendRecord(const KZ::FileHandle& file, int slot, bool ignoreGlobal, uint32_t type,
                      StateSync::IStateProcessor::AppendTarget target);
    void NewAppendTick();
    void Reply(const ClientKey key, ClientRecord& client, uint8_t type);
    // The bytes sent this tick (none when nobody is connected).
    std::shared_ptr<const SentState> Distribute();
    void RunSendJobs(TickContext& context);
    void RememberSent(std::shared_ptr<const SentState> sent);
    static uint64_t HeldBytes(const SentState& sent);
    void SendWorldStates(size_t job, TickContext& context);
    void BuildVoiceDatagrams(const std::vector<uint8_t>& speakers, std::vector<std::vector<uint8_t>>& voices) const;
    void SendSupplementalImage(uint32_t startSlots);
    void Push(const Network::Packet& packet);
    // A client's datagrams of one tick, queued together.
    void PushAll(std::vector<std::vector<Network::Packet>>& packets);
    void Event(const char* format, ...) __attribute__((format(printf, 2, 3)));
    double Now() const;

    Network::Settings m_settings;
    std::shared_ptr<Network::UDPPacketManager> m_udp;
    std::vector<std::shared_ptr<Network::TCPPacketManager>> m_tcp;
    double m_statusTimer = 0.0;
    std::string m_serverName;
    std::string m_accessCode;
    std::map<ClientKey, ClientRecord> m_clients;
    // Kept only for senders that hold a slot: a client that leaves takes its groups along.
    Datagram::RecordFragments m_fragments{false};
    // Strokes wait here until the tick's state is made; each client adds a bounded share.
    AppendedEntries m_appended;
    std::vector<uint8_t> m_entry;
    // Datagrams taken from the socket's queue and not handled yet (received order).
    std::deque<Network::Packet> m_backlog;
    size_t m_backlogBytes = 0;
    // The TCP slot whose chunks a tick takes first, moving on each tick.
    int m_firstStreamSlot = 0;
    uint64_t m_refusedRecords = 0;
    double m_refusalWarningTime = -1e30;
    uint64_t m_droppedDatagrams = 0;
    double m_backlogWarningTime = -1e30;
    // Entries dropped past the shares since the last warning, and when that was.
    uint64_t m_droppedEntries = 0;
    double m_dropWarningTime = -1e30;
    std::atomic<uint32_t> m_slotBits{0};
    // The bytes of the states sent in the last ticks, newest last, one entry per tick (empty
    // for a tick that sent none): the bases of the deltas, exactly as the clients got them.
    std::deque<std::shared_ptr<const SentState>> m_history;
    StateSync::WorldState m_worldState;
    // Consumes records that may not change the room (another client's slot).
    StateSync::WorldState m_discard;
    std::atomic<int32_t> m_stateNumber{0};
    std::atomic<int64_t> m_tickPeriodMs{20};
    // The cores the process may run on, read when the room starts.
    int m_usableCores = 1;
    std::atomic<bool> m_stopped{true};
    // Cleared by Stop: jobs of a tick being stopped build their datagrams but send none.
    std::atomic<bool> m_sending{false};
    std::thread m_thread;
    std::vector<Network::StreamAssembler> m_tcpAssembly;
    mutable std::mutex m_mutex;
    std::string m_lastSupplementalName;
    std::atomic<bool> m_updateSecretary{false};
    StatusPoster m_statusPoster;
    Clock m_clock;
    PacketSink m_packetSink;
    // The sink is handed datagrams by one send job at a time.
    std::mutex m_sinkMutex;
    EventSink m_eventSink;
    std::vector<uint8_t> m_replyBuffer = std::vector<uint8_t>(Datagram::k_size);
    mutable std::mutex m_figuresMutex;
    TickFigures m_figures;
    std::atomic<uint64_t> m_datagramsSent{0};
    std::atomic<int64_t> m_deltaNanoseconds{0};
};
