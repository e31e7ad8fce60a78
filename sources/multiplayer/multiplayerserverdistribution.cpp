#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kzframework/kzassert.h"
#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerserver.h"
#include "network/packetslabs.h"
#include "network/tcppacketmanager.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "taskmanager/taskmanager.h"

// The per-tick distribution: every client's world-state message (whole or a delta against
// the newest state it acknowledged) and the voice relay, one job per client; then the
// supplemental image over TCP.

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of a relayed voice datagram that differ between clients: the protocol id, then
// the sequence and the acknowledgement fields.
constexpr size_t k_ownVoiceBytes = Datagram::k_ackBitfieldOffset + 4;
static_assert(k_ownVoiceBytes <= Datagram::k_prefixSize);

Bytes BlobOf(const StateSync::WorldState& state) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    StateSync::WriteSectionTable(file, state.GetSections());
    const auto* p = static_cast<const uint8_t*>(file.GetPointerConst());
    return p ? Bytes(p, p + file.GetSize()) : Bytes();
}

Bytes GlobalOf(const StateSync::WorldState& state) {
    const auto* p = static_cast<const uint8_t*>(state.GetGlobal().GetPointerConst());
    return p ? Bytes(p, p + std::min<uint64_t>(state.GetGlobal().GetSize(), StateSync::Global::k_size)) : Bytes();
}

// A delta from `from` to `to`, or false when none could be made.
bool MakeDelta(const Bytes& from, const Bytes& to, Bytes& out, std::atomic<int64_t>& nanoseconds) {
    const auto start = std::chrono::steady_clock::now();
    void* delta = nullptr;
    size_t size = 0;
    const int result = BDeltaDiff(from.data(), from.size(), to.data(), to.size(), &delta, &size);
    nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (result != BDeltaOk || !delta) {
        std::free(delta);
        return false;
    }
    out.assign(static_cast<uint8_t*>(delta), static_cast<uint8_t*>(delta) + size);
    std::free(delta);
    return true;
}

template <typename T>
void PutValue(Bytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Cuts one message into datagrams of at most 1400 bytes. Every datagram after the first
// starts its payload with `prefix`; pieces marked whole never straddle two datagrams.
class GroupWriter {
public:
    GroupWriter(UDPPacketHeader header, Bytes prefix) : m_header(header), m_prefix(std::move(prefix)) { Open(false); }
    void Write(const uint8_t* data, size_t size, bool whole = false) {
        if (whole && Room() < size) Close();
        while (size > 0) {
            if (Room() == 0) Close();
            const size_t n = std::min(size, Room());
            m_current.insert(m_current.end(), data, data + n);
            data += n;
            size -= n;
        }
    }
    template <typename T>
    void Put(const T& value, bool whole = false) {
        Write(reinterpret_cast<const uint8_t*>(&value), sizeof(T), whole);
    }
    // The datagrams, each with the group's size; `advance` gives every datagram after the
    // first its own sequence.
    std::vector<Bytes> Finish() {
        m_done.push_back(std::move(m_current));
        const uint16_t size = static_cast<uint16_t>(m_done.size());
        for (Bytes& d : m_done) std::memcpy(d.data() + Datagram::k_groupSizeOffset, &size, 2);
        return std::move(m_done);
    }
    void SetAdvance(std::function<uint32_t()> next) { m_next = std::move(next); }
    uint32_t GetLastSequence() const { return m_header.sequence; }

private:
    size_t Room() const { return Datagram::k_size - m_current.size(); }
    void Open(bool further) {
        m_current.clear();
        m_current.reserve(Datagram::k_size);
        std::vector<uint8_t> buffer(Datagram::k_prefixSize);
        ConstructPacketBody(buffer, m_header);
        m_current = std::move(buffer);
        if (further) m_current.insert(m_current.end(), m_prefix.begin(), m_prefix.end());
    }
    void Close() {
        m_done.push_back(std::move(m_current));
        ++m_header.groupID;
        if (m_next) m_header.sequence = m_next();
        Open(true);
    }

    UDPPacketHeader m_header;
    Bytes m_prefix;
    Bytes m_current;
    std::vector<Bytes> m_done;
    std::function<uint32_t()> m_next;
};

}  // namespace

struct MultiplayerServer::SentState {
    Bytes global;
    Bytes blob;
};

uint64_t MultiplayerServer::HeldBytes(const SentState& sent) { return sent.global.size() + sent.blob.size(); }

struct MultiplayerServer::TickContext {
    // One delta per base state and tick: clients that acknowledged the same state share it.
    struct Delta {
        std::once_flag made;
        bool usable = false;
        Bytes part1, part2;
    };
    std::mutex deltasMutex;
    std::map<int32_t, std::shared_ptr<Delta>> deltas;
    int32_t number = 0;
    std::shared_ptr<SentState> sent;
    std::vector<std::pair<ClientKey, ClientRecord*>> jobs;
    // Each job's datagrams, queued together once every job is done: the send thread then
    // wakes once per tick instead of competing with the jobs for the cores.
    std::vector<std::vector<Network::Packet>> packets;
    // The voice relay's datagrams, slot 0's first, built once per tick: every client gets the
    // same bytes but for the sequence and acknowledgement fields at the front of the header,
    // so each client's datagram is its own front and the shared rest (`tails`, which keep
    // the voices alive until the last datagram is sent).
    std::shared_ptr<std::vector<Bytes>> voices = std::make_shared<std::vector<Bytes>>();
    std::vector<std::shared_ptr<const uint8_t[]>> tails;
    std::atomic<size_t> next{0};
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    size_t done = 0;
};

std::shared_ptr<const MultiplayerServer::SentState> MultiplayerServer::Distribute() {
    using namespace StateSync;
    const int32_t number = m_stateNumber;
    m_worldState.Write<int32_t>(Global::k_stateNumber, number);
    m_worldState.Write<int32_t>(Global::k_userCount, static_cast<int32_t>(m_clients.size()));
    if (m_clients.empty()) return nullptr;
    // Shared with jobs a pool may start after this tick: the context outlives the wait.
    auto context = std::make_shared<TickContext>();
    context->number = number;
    context->sent = std::make_shared<SentState>();
    context->sent->global = GlobalOf(m_worldState);
    context->sent->blob = BlobOf(m_worldState);
    std::vector<uint8_t> speakers{0};
    for (auto& [key, client] : m_clients) {
        context->jobs.emplace_back(key, &client);
        if (key != 0) speakers.push_back(client.slot);
    }
    BuildVoiceDatagrams(speakers, *context->voices);
    for (const Bytes& voice : *context->voices)
        context->tails.emplace_back(context->voices, voice.data() + k_ownVoiceBytes);
    const size_t count = context->jobs.size();
    context->packets.resize(count);
    // Helpers beyond the cores this process may use would only take turns with the server
    // thread: every wake-up costs a switch and the jobs' own time is short.
    const size_t helpers = std::min<size_t>({count - 1, size_t(std::max(0, m_usableCores - 1)),
                                             size_t(std::max(0, TaskManager::GetInstance().GetWorkerCount()))});
    for (size_t i = 0; i < helpers; ++i) {
        // A job the pool drops unrun or starts late finds nothing left to claim.
        TaskManager::GetInstance().AddTask(
            std::make_unique<Task>([this, context] { RunSendJobs(*context); }, nullptr, "SendWorldStates"));
    }
    // The server thread works through the jobs too, so the wait below only covers jobs a
    // worker has already started.
    RunSendJobs(*context);
    {
        std::unique_lock<std::mutex> lock(context->doneMutex);
        context->doneChanged.wait(lock, [&] { return context->done == count; });
    }
    if (m_sending) PushAll(context->packets);
    return context->sent;
}

void MultiplayerServer::RunSendJobs(TickContext& context) {
    for (size_t i = context.next++; i < context.jobs.size(); i = context.next++) {
        try {
            SendWorldStates(i, context);
        } catch (const std::exception& e) {
            Print(LogError, "S: Sending the world state failed: %s", e.what());
        }
        std::lock_guard<std::mutex> lock(context.doneMutex);
        if (++context.done == context.jobs.size()) context.doneChanged.notify_all();
    }
}

void MultiplayerServer::BuildVoiceDatagrams(const std::vector<uint8_t>& speakers, std::vector<Bytes>& voices) const {
    // One record per speaker; relay datagrams share the number of the client's next
    // world-state datagram, written per client.
    const auto* audio = static_cast<const uint8_t*>(m_worldState.GetAudio().GetPointerConst());
    if (!audio || m_worldState.GetAudio().GetSize() < StateSync::Audio::k_size) return;
    constexpr uint32_t k_samples = 2708;
    for (const uint8_t slot : speakers) {
        const uint8_t* record = audio + size_t(StateSync::Audio::k_recordSize) * slot;
        UDPPacketHeader header;
        header.type = UpdatePacket;
        header.clientSlots = m_slotBits;
        Bytes prefix;
        PutValue(prefix, int32_t(StateSync::IStateProcessor::UserAudioBuffer));
        PutValue(prefix, int32_t(slot));
        GroupWriter writer(header, prefix);
        writer.Write(prefix.data(), prefix.size());
        writer.Write(record + StateSync::Audio::k_timeInRecord, sizeof(double));
        writer.Put(k_samples);
        writer.Write(record, k_samples);
        for (Bytes& datagram : writer.Finish()) voices.push_back(std::move(datagram));
    }
}

void MultiplayerServer::SendWorldStates(size_t job, TickContext& context) {
    const ClientKey key = context.jobs[job].first;
    ClientRecord& client = *context.jobs[job].second;
    const int32_t number = context.number;
    // 1-3: a delta from the newest state the client acknowledged while the history holds it.
    const uint32_t back = uint32_t(number) - uint32_t(client.lastAckedState);
    int32_t base = 0;
    std::shared_ptr<TickContext::Delta> delta;
    const SentState& now = *context.sent;
    if (client.lastAckedState != 0 && back >= 1 && back <= 31 && back <= m_history.size() &&
        m_history[m_history.size() - back]) {
        {
            std::lock_guard<std::mutex> lock(context.deltasMutex);
            std::shared_ptr<TickContext::Delta>& entry = context.deltas[client.lastAckedState];
            if (!entry) entry = std::make_shared<TickContext::Delta>();
            delta = entry;
        }
        std::call_once(delta->made, [&] {
            const SentState& old = *m_history[m_history.size() - back];
            const uint64_t difference = old.blob.size() > now.blob.size() ? old.blob.size() - now.blob.size()
                                                                          : now.blob.size() - old.blob.size();
            delta->usable = difference <= k_maxBlobChangeForDelta &&
                            MakeDelta(old.global, now.global, delta->part1, m_deltaNanoseconds) &&
                            MakeDelta(old.blob, now.blob, delta->part2, m_deltaNanoseconds);
        });
        if (delta->usable) base = client.lastAckedState;
    }
    const Bytes& global = base ? delta->part1 : now.global;
    const Bytes& blob = base ? delta->part2 : now.blob;
    const uint16_t port = static_cast<uint16_t>(key >> 32);
    const uint32_t address = static_cast<uint32_t>(key);
    // Only this job touches the client's record and its slot of the tick's datagrams.
    std::vector<Network::Packet>& packets = context.packets[job];
    const std::vector<Bytes>& voices = *context.voices;
    packets.reserve(8 + voices.size());
    // The datagrams' bytes come from reused blocks: a tick makes thousands of them.
    Network::PacketSlabs::Writer slabs;
    auto add = [&](const uint8_t* data, size_t size) {
        packets.push_back(slabs.Make(data, static_cast<uint16_t>(size)));
        packets.back().SetAddress(port, address);
    };
    UDPPacketHeader header;
    header.sequence = client.sequence++;
    header.ack = client.received.GetRemoteSequence();
    header.ackBitfield = client.received.GetAckBitfield();
    header.type = WorldStatePacket;
    header.clientSlots = m_slotBits;
    Bytes prefix;
    PutValue(prefix, int32_t(client.slot));
    PutValue(prefix, number);
    GroupWriter writer(header, prefix);
    writer.SetAdvance([&client] { return client.sequence++; });
    writer.Write(prefix.data(), prefix.size());
    writer.Put(base);
    writer.Put(uint32_t(global.size()));
    writer.Write(global.data(), global.size());
    writer.Put(uint32_t(blob.size()), true);
    writer.Write(blob.data(), blob.size());
    const uint32_t last = writer.GetLastSequence();
    for (const Bytes& d : writer.Finish()) add(d.data(), d.size());
    client.pendingAcks.push_back({key, last, number});
    // The voices: the tick's datagrams with this client's sequence and acknowledgement.
    uint8_t front[k_ownVoiceBytes];
    for (size_t i = 0; i < voices.size(); ++i) {
        const Bytes& voice = voices[i];
        std::memcpy(front, voice.data(), k_ownVoiceBytes);
        std::memcpy(front + Datagram::k_sequenceOffset, &client.sequence, 4);
        std::memcpy(front + Datagram::k_ackOffset, &header.ack, 4);
        std::memcpy(front + Datagram::k_ackBitfieldOffset, &header.ackBitfield, 4);
        add(front, k_ownVoiceBytes);
        packets.back().SetTail(context.tails[i], static_cast<uint16_t>(voice.size() - k_ownVoiceBytes));
    }
}

void MultiplayerServer::SendSupplementalImage(uint32_t startSlots) {
    const uint32_t slots = m_slotBits;
    const bool renamed = m_worldState.GetSupplementalName() != m_lastSupplementalName;
    const bool joined = slots != startSlots && slots != 0;
    const KZ::FileHandle& image = m_worldState.GetSupplemental();
    if (!(renamed || joined) || !image.Valid()) return;
    uint32_t targets = renamed ? slots : slots & ~startSlots;
    if (targets == 0) return;
    const std::string& name = m_worldState.GetSupplementalName();
    const uint64_t size = image.GetSize();
    Bytes message;
    message.reserve(24 + name.size() + size);
    PutValue(message, uint64_t(24 + name.size() + size));
    PutValue(message, int32_t(StateSync::IStateProcessor::SupplementalImage));
    PutValue(message, int32_t(name.size()));
    message.insert(message.end(), name.begin(), name.end());
    PutValue(message, size);
    const size_t head = message.size();
    message.resize(head + size);
    if (const auto* p = static_cast<const uint8_t*>(image.GetPointerConst())) {
        std::memcpy(message.data() + head, p, size);
    } else {
        KZ::FileHandle reader = image;
        const uint64_t at = reader.Tell();
        reader.Seek(0);
        const bool read = reader.Read(message.data() + head, size);
        reader.Seek(at);
        if (!read) {
            Print(LogWarning, "S: The supplemental image \"%s\" could not be read", name.c_str());
            return;
        }
    }
    std::vector<std::shared_ptr<Network::TCPPacketManager>> tcp;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tcp = m_tcp;
    }
    for (size_t at = 0; at < message.size(); at += k_tcpChunk) {
        const size_t n = std::min(k_tcpChunk, message.size() - at);
        // Packet lengths are 16-bit: a 32768-byte chunk fits.
        Network::Packet chunk(message.data() + at, static_cast<uint16_t>(n));
        for (int slot = 1; slot < int(tcp.size()); ++slot)
            if (targets & (1u << slot)) tcp[slot]->PushPacket(chunk);
    }
}
