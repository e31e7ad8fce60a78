// A room on loopback: the server with its own thread and sockets and three clients of the
// engine, each with its own world state, driven frame by frame from the test thread.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "multiplayer/appendedentries.h"
#include "multiplayer/datagram.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "loopbackroom.h"
#include "scriptedserver.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

using ScriptedServer::Bytes;
using StateSync::WorldState;
namespace Global = StateSync::Global;

using LoopbackRoom::Room;
using LoopbackRoom::User;

namespace {

TEST_F(Room, ThreeUsersShareHeadsDeltasAndTheSupplementalImage) {
    User& a = Add();
    User& b = Add();
    User& c = Add();
    ASSERT_TRUE(RunUntil([&] {
        for (auto& u : users)
            if (u->client.GetUserId() <= 0 || u->client.GetClientSlots() != 0b1110u) return false;
        return true;
    }));
    const int slotA = a.client.GetUserId();
    EXPECT_NE(slotA, b.client.GetUserId());
    EXPECT_NE(b.client.GetUserId(), c.client.GetUserId());

    // A's head reaches B and C within three ticks of being sent.
    const glm::mat4 head = glm::translate(glm::mat4(1.0f), glm::vec3(0.25f, -1.5f, 1.75f));
    a.client.UpdateHeadTransform(head);
    a.client.Update(0.01f);
    const int32_t sentAt = server->GetStateNumber();
    ASSERT_TRUE(RunUntil([&] {
        return b.world.GetHeadTransform(slotA) == head && c.world.GetHeadTransform(slotA) == head;
    }));
    EXPECT_LE(server->GetStateNumber() - sentAt, 3);

    // Acknowledging clients are credited, so their states travel as deltas.
    RunFor(0.2);
    const std::vector<MultiplayerServer::ClientInfo> info = server->GetClientInfo();
    ASSERT_EQ(info.size(), 3u);
    for (const MultiplayerServer::ClientInfo& i : info) {
        EXPECT_LT(i.loss, 100);
        EXPECT_GT(i.lastAckedState, 0) << "slot " << i.slot;
    }

    // A supplemental image of 100,000 bytes reaches everyone over TCP.
    Bytes pixels(100000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + 1);
    KZ::FileHandle image(std::make_shared<KZ::MemoryFileAppenable>(), "");
    image.Write(pixels.data(), pixels.size());
    a.client.UpdateSupplementalImage("slide-0001", image);
    auto hasImage = [&](const User& u) {
        const KZ::FileHandle& got = u.world.GetSupplemental();
        return u.world.GetSupplementalName() == "slide-0001" && got.Valid() && got.GetSize() == pixels.size() &&
               got.GetPointerConst() &&
               std::memcmp(got.GetPointerConst(), pixels.data(), pixels.size()) == 0;
    };
    ASSERT_TRUE(RunUntil([&] { return hasImage(b) && hasImage(c); }, 10.0));

    // A newcomer gets it too; those who have it are not sent it again.
    b.world.SetSupplemental("kept", KZ::FileHandle());
    User& d = Add();
    ASSERT_TRUE(RunUntil([&] { return hasImage(d); }, 10.0));
    RunFor(0.3);
    EXPECT_EQ(b.world.GetSupplementalName(), "kept");
}

TEST_F(Room, SilenceOnTheServersClockThenTheLastLeaverResets) {
    User& a = Add();
    User& b = Add();
    ASSERT_TRUE(RunUntil([&] { return a.client.GetUserId() > 0 && b.client.GetUserId() > 0; }));
    const int slotA = a.client.GetUserId();
    a.client.UpdateOpenedProject("lung");
    ASSERT_TRUE(RunUntil([&] { return b.world.GetProjectName(false) == "lung"; }));
    // A falls silent; the server's clock runs on in steps the others keep up with.
    auto advance = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.5) {
            serverClock = serverClock + 0.5;
            RunFor(0.06, &a);
        }
    };
    advance(2.0);
    ASSERT_TRUE(RunUntil([&] { return b.world.Read<uint8_t>(Global::k_inactiveUsers + slotA) == 1; }, 2.0, &a));
    EXPECT_EQ(b.world.Read<uint8_t>(Global::k_inactiveUsers + b.client.GetUserId()), 0);
    advance(9.5);
    ASSERT_TRUE(RunUntil([&] { return !(b.client.GetClientSlots() & (1u << slotA)); }, 2.0, &a));
    EXPECT_EQ(b.world.GetProjectName(false), "lung");
    // B goes too: the room forgets the project.
    users.clear();
    // What B sent last is handled first: heard after the jump, it would count as fresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    serverClock = serverClock + 20.0;
    ASSERT_TRUE(LoopbackTest::WaitUntil([&] { return server->GetSlotBits() == 0; }, 2.0));
    server->Stop();
    EXPECT_EQ(server->GetWorldState().GetProjectName(false), "");
}

}  // namespace

namespace {

// The two kinds of strokes a state carries for one tick: a whiteboard stroke and a region
// tool's mask stroke, each sent with its number n and read back as the numbers received.
struct StrokeKind {
    const char* name;
    void (*send)(MultiplayerClient& client, int n);
    std::vector<int> (*received)(const StateSync::WorldState& world);
};

const StrokeKind k_strokeKinds[] = {
    {"whiteboard",
     [](MultiplayerClient& client, int n) {
         StateSync::WhiteboardStroke stroke{};
         stroke.startX = stroke.startY = stroke.endX = stroke.endY = n;
         client.UpdateWhiteboardStrokes(stroke);
     },
     [](const StateSync::WorldState& world) {
         std::vector<StateSync::WhiteboardStroke> strokes;
         world.GetSections().Read(StateSync::Section::WhiteboardStrokes, strokes);
         std::vector<int> numbers;
         for (const StateSync::WhiteboardStroke& s : strokes) numbers.push_back(s.startX);
         return numbers;
     }},
    {"mask",
     [](MultiplayerClient& client, int n) {
         StateSync::MaskStroke stroke{};
         stroke.values[0] = float(n);
         stroke.values[3] = 2.0f;
         stroke.operation = 1;
         client.UpdateRoiMask(stroke);
     },
     [](const StateSync::WorldState& world) {
         std::vector<StateSync::MaskStroke> strokes;
         world.GetSections().Read(StateSync::Section::MaskStrokes, strokes);
         std::vector<int> numbers;
         for (const StateSync::MaskStroke& s : strokes) numbers.push_back(int(s.values[0]));
         return numbers;
     }},
};

}  // namespace

// Strokes live for the one tick that carried them: a user whose frame is slower than the
// server's ticks still gets every stroke of the states that arrived since its last frame,
// both when they come as deltas and when the frame took longer than the server keeps states
// to make deltas from, so that they come whole.
TEST_F(Room, ASlowFrameKeepsTheStrokesOfEveryStateItSkipped) {
    User& a = Add();
    User& b = Add();
    ASSERT_TRUE(RunUntil([&] { return a.client.GetUserId() > 0 && b.client.GetUserId() > 0; }));
    int next = 1;
    for (const StrokeKind& kind : k_strokeKinds)
        for (int ticks : {2, 40}) {
            SCOPED_TRACE(testing::Message() << "a " << kind.name << " stroke every " << ticks << " ticks");
            RunFor(0.3);  // acknowledged: the states travel as deltas
            b.client.Update(0.01f);
            std::vector<int> sent;
            for (int i = 0; i < 3; ++i, ++next) {
                kind.send(a.client, next);
                a.client.Update(0.01f);
                sent.push_back(next);
                // Each stroke in a tick of its own, which B does not read yet.
                const int32_t at = server->GetStateNumber();
                ASSERT_TRUE(LoopbackTest::WaitUntil([&] { return server->GetStateNumber() >= at + ticks; }, 5.0));
                a.client.Update(0.01f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            b.client.Update(0.01f);
            EXPECT_EQ(kind.received(b.world), sent);
        }
}

namespace {

// Mask-stroke ids: the flood's are below, the painting user's from here on.
constexpr int k_userStrokeIds = 1000000;

int MaskStrokeId(const StateSync::MaskStroke& stroke) { return int(stroke.values[0]); }

void SendTo(int s, uint16_t port, const Bytes& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(LoopbackTest::k_loopback);
    to.sin_port = htons(port);
    ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// One browse for rooms from socket `s`: asks the server at `port` who it is and, like the
// program's own join, asks again every `askAgain` seconds while unanswered (under a flood the
// server's socket queue may lose a request, as UDP may). The seconds from the first ask to
// the answer, or `unanswered` when none came within it; `askedAgain` counts the repeats.
double Browse(int s, uint16_t port, double unanswered, double askAgain, size_t& askedAgain) {
    ScriptedServer::Header h;
    h.type = 101;
    const auto browsed = std::chrono::steady_clock::now();
    double took = unanswered;
    Bytes reply(Datagram::k_size);
    for (double nextAsk = 0.0; took == unanswered && nextAsk < unanswered; nextAsk += askAgain) {
        if (nextAsk > 0.0) ++askedAgain;
        SendTo(s, port, ScriptedServer::MakeDatagram(h));
        const double until = std::min(nextAsk + askAgain, unanswered);
        pollfd p{s, POLLIN, 0};
        while (LoopbackTest::Seconds(browsed) < until &&
               ::poll(&p, 1, int(1000 * (until - LoopbackTest::Seconds(browsed))) + 1) > 0) {
            const long got = ::recv(s, reply.data(), reply.size(), 0);
            if (got > 16 && reply[16] == 102) {
                took = LoopbackTest::Seconds(browsed);
                break;
            }
        }
    }
    // Answers to this browse's earlier asks are not the next browse's.
    while (::recv(s, reply.data(), reply.size(), MSG_DONTWAIT) > 0) {
    }
    return took;
}

// One datagram of `count` mask strokes numbered from `first` (type-104 records).
Bytes MaskStrokeRecords(int count, int first = 0) {
    Bytes records;
    for (int k = 0; k < count; ++k) {
        ScriptedServer::Put(records, int32_t(StateSync::IStateProcessor::MaskStrokes));
        StateSync::MaskStroke stroke{};
        stroke.values[0] = float(first + k);
        ScriptedServer::PutBytes(records, &stroke, sizeof stroke);
    }
    return records;
}

// The bytes of memory this process has resident.
uint64_t ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long pages = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? uint64_t(resident) * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

// A client that joined without the access code floods the room with mask strokes from one
// socket (for 3 s, at a bounded rate, on loopback): a browse for rooms is still answered
// within a bound, the states carry at most the flooder's share of a tick, and the strokes
// another user paints meanwhile still reach a third.
TEST_F(Room, AStrokeFloodLeavesDiscoveryAnsweredAndOtherStrokesArriving) {
    using ScriptedServer::Header;
    User& painter = Add();
    User& viewer = Add();
    ASSERT_TRUE(RunUntil([&] { return painter.client.GetUserId() > 0 && viewer.client.GetUserId() > 0; }));
    constexpr double k_floodSeconds = 3.0;
    constexpr double k_rate = 30000.0;  // datagrams a second, 15 strokes each
    constexpr double k_answerBound = 1.5;
    constexpr double k_unanswered = 3.0;
    const uint16_t serverPort = settings.serverUDPPort;
    std::atomic<bool> flooding{true};
    std::atomic<uint64_t> floodSent{0};
    std::thread flood([&] {
        const int s = ScriptedServer::BoundSocket(SOCK_DGRAM, LoopbackTest::k_loopback, 0);
        const Bytes records = MaskStrokeRecords(15);
        Header h;
        h.type = 104;
        const auto start = std::chrono::steady_clock::now();
        uint64_t n = 0;
        while (flooding && n < uint64_t(k_rate * k_floodSeconds)) {
            h.sequence = uint32_t(n);
            SendTo(s, serverPort, ScriptedServer::MakeDatagram(h, records));
            ++n;
            // Bursts of 300, each at its time.
            if (n % 300 == 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(double(n) / k_rate));
        }
        floodSent = n;
        ::close(s);
    });
    // A user browsing for rooms asks again and again, one browse at a time. Like the program's
    // own join, a browse asks again while unanswered (every half second here): under a flood the
    // server's socket queue overflows and loses a request now and then, as UDP may. A browse's
    // time counts from its first ask.
    constexpr double k_askAgain = 0.5;
    std::vector<double> answers;
    size_t askedAgain = 0;
    std::thread discovery([&] {
        const int s = ScriptedServer::BoundSocket(SOCK_DGRAM, LoopbackTest::k_loopback, 0);
        while (flooding) {
            answers.push_back(Browse(s, serverPort, k_unanswered, k_askAgain, askedAgain));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(s);
    });
    // Meanwhile one user paints a stroke every frame and another watches.
    std::set<int> painted, seen;
    size_t damaged = 0;
    int next = k_userStrokeIds;
    const auto start = std::chrono::steady_clock::now();
    auto frame = [&](bool paint) {
        if (paint) {
            StateSync::MaskStroke stroke{};
            stroke.values[0] = float(next);
            painter.client.UpdateRoiMask(stroke);
            painted.insert(next++);
        }
        painter.client.Update(0.01f);
        viewer.client.Update(0.01f);
        std::vector<StateSync::MaskStroke> strokes;
        viewer.world.GetSections().Read(StateSync::Section::MaskStrokes, strokes);
        for (const StateSync::MaskStroke& stroke : strokes) {
            if (MaskStrokeId(stroke) >= k_userStrokeIds) seen.insert(MaskStrokeId(stroke));
            // The flood's strokes come whole, as sent.
            else if (MaskStrokeId(stroke) < 0 || MaskStrokeId(stroke) >= 15 || stroke.operation != 0) ++damaged;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    };
    while (LoopbackTest::Seconds(start) < k_floodSeconds) frame(true);
    flooding = false;
    flood.join();
    discovery.join();
    // The last strokes on their way.
    const auto after = std::chrono::steady_clock::now();
    while (LoopbackTest::Seconds(after) < 0.5) frame(false);

    EXPECT_GE(floodSent.load(), uint64_t(k_rate * k_floodSeconds * 0.5));
    ASSERT_FALSE(answers.empty());
    const double worstAnswer = *std::max_element(answers.begin(), answers.end());
    EXPECT_LT(worstAnswer, k_answerBound) << answers.size() << " browses, " << askedAgain << " asked again";
    EXPECT_EQ(damaged, 0u);
    // A tick's state carries the flooder's share and the painter's stroke at most.
    const MultiplayerServer::TickFigures figures = server->GetTickFigures();
    EXPECT_LE(figures.mostTickEntries, AppendedEntries::k_maxSenderEntries + AppendedEntries::k_sureSenderEntries);
    EXPECT_GT(figures.droppedEntries, 0u);
    // Loopback under a flood on a busy machine loses a datagram now and then: most arrive.
    size_t arrived = 0;
    for (int id : painted) arrived += seen.count(id);
    EXPECT_GE(arrived * 2, painted.size()) << arrived << " of " << painted.size();
    std::printf("Stroke flood: %llu datagrams, %zu discovery browses (%zu asked again), worst %.3f s; %zu of %zu strokes "
                "arrived\n",
                static_cast<unsigned long long>(floodSent.load()), answers.size(), askedAgain, worstAnswer, arrived,
                painted.size());
}

// Eight senders from spoofed ports flood mask strokes for 4 s (on loopback, at a bounded
// rate), so that every tick takes the room's whole share of strokes and empties it again:
// the state the server holds (its sections and the 33 sent states it keeps as delta bases)
// stays within the share of one tick each, and the process does not grow with the flood.
TEST_F(Room, SpoofedSendersFloodingStrokesLeaveTheServersMemoryBounded) {
    constexpr int k_senders = 8;
    constexpr double k_floodSeconds = 4.0;
    constexpr double k_rate = 8000.0;  // datagrams a second in all, 15 strokes each
    const uint16_t serverPort = settings.serverUDPPort;
    const uint64_t residentBefore = ResidentBytes();
    std::atomic<uint64_t> sent{0};
    std::thread flood([&] {
        std::vector<int> sockets;
        for (int i = 0; i < k_senders; ++i)
            sockets.push_back(ScriptedServer::BoundSocket(SOCK_DGRAM, LoopbackTest::k_loopback, 0));
        const Bytes records = MaskStrokeRecords(15);
        ScriptedServer::Header h;
        h.type = 104;
        const auto start = std::chrono::steady_clock::now();
        uint64_t n = 0;
        for (; n < uint64_t(k_rate * k_floodSeconds); ++n) {
            h.sequence = uint32_t(n / k_senders);
            SendTo(sockets[n % k_senders], serverPort, ScriptedServer::MakeDatagram(h, records));
            if (n % 200 == 199) std::this_thread::sleep_until(start + std::chrono::duration<double>(double(n) / k_rate));
        }
        sent = n;
        for (int s : sockets) ::close(s);
    });
    uint64_t residentMost = residentBefore;
    const auto start = std::chrono::steady_clock::now();
    while (LoopbackTest::Seconds(start) < k_floodSeconds) {
        residentMost = std::max(residentMost, ResidentBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    flood.join();
    residentMost = std::max(residentMost, ResidentBytes());

    const MultiplayerServer::TickFigures figures = server->GetTickFigures();
    EXPECT_EQ(server->GetClientInfo().size(), size_t(k_senders));
    EXPECT_GE(figures.mostTickEntries, AppendedEntries::k_maxRoomEntries) << "the flood filled the room's share";
    // One tick's strokes at most in the sections and in each kept state.
    constexpr uint64_t k_emptySections = 2504;
    constexpr uint64_t k_blobHead = 8 + 8 * 28 + 8;
    const uint64_t perState =
        Global::k_size + k_blobHead + k_emptySections + uint64_t(AppendedEntries::k_maxTickEntries) * 84;
    EXPECT_LE(figures.mostHeldStateBytes, (MultiplayerServer::k_historyLength + 1) * perState);
    EXPECT_LE(figures.heldStateBytes, (MultiplayerServer::k_historyLength + 1) * perState);
    // The process as a whole: the held states, the tick's messages and the queues, not the flood.
    EXPECT_LT(residentMost - std::min(residentMost, residentBefore), uint64_t(256) << 20);
    std::printf("Spoofed stroke flood: %llu datagrams from %d senders; held %llu bytes at most, process grew %llu MB\n",
                static_cast<unsigned long long>(sent.load()), k_senders,
                static_cast<unsigned long long>(figures.mostHeldStateBytes),
                static_cast<unsigned long long>((residentMost - std::min(residentMost, residentBefore)) >> 20));
}

// A sender takes a slot, sends one large record over its slot's TCP link, then a burst of
// 3,000 OpenedProject datagrams in 0.12 s: a record past its type's bound is refused whole,
// one within it is kept, and in both cases a browse for rooms is answered within a short bound
// while the burst is worked through.
TEST_F(Room, LargeRecordsAndABurstOfProjectsLeaveDiscoveryAnswered) {
    struct Case {
        const char* what;
        Bytes record;
        bool kept;
    };
    Bytes uniforms, points;
    {
        const int32_t length = int32_t(8700000);
        ScriptedServer::Put(uniforms, int32_t(StateSync::IStateProcessor::ShaderUniforms));
        ScriptedServer::Put(uniforms, length);
        uniforms.resize(uniforms.size() + size_t(length), 'u');
        // 50,000 counting points: within their bound.
        ScriptedServer::Put(points, int32_t(StateSync::IStateProcessor::CountingPoints));
        ScriptedServer::Put(points, int32_t(50000));
        points.resize(points.size() + size_t(50000) * 20, 0);
    }
    const Case cases[] = {
        {"an 8.7 MB ShaderUniforms record", uniforms, false},
        {"a 1 MB CountingPoints record", points, true},
    };
    const uint16_t serverPort = settings.serverUDPPort;
    constexpr double k_answerBound = 0.3;
    constexpr double k_unanswered = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int udp = ScriptedServer::BoundSocket(SOCK_DGRAM, LoopbackTest::k_loopback, 0);
        const uint16_t port = ScriptedServer::PortOf(udp);
        ScriptedServer::Header keepAlive;
        int slot = 0;
        ASSERT_TRUE(LoopbackTest::WaitUntil(
            [&] {
                SendTo(udp, serverPort, ScriptedServer::MakeDatagram(keepAlive));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                for (const auto& info : server->GetClientInfo())
                    if (uint16_t(info.port) == port) slot = info.slot;
                return slot > 0;
            },
            5.0));
        const MultiplayerServer::TickFigures before = server->GetTickFigures();
        const int tcp = ScriptedServer::BoundSocket(SOCK_STREAM, LoopbackTest::k_loopback, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(LoopbackTest::k_loopback);
        to.sin_port = htons(uint16_t(settings.serverTCPFirstPort + slot));
        ASSERT_EQ(::connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        Bytes message;
        ScriptedServer::Put(message, uint64_t(8 + c.record.size()));
        message.insert(message.end(), c.record.begin(), c.record.end());
        for (size_t at = 0; at < message.size();) {
            const long n = ::send(tcp, message.data() + at, message.size() - at, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            at += size_t(n);
        }
        // Taken (kept or refused) before the burst.
        ASSERT_TRUE(LoopbackTest::WaitUntil(
            [&] {
                const MultiplayerServer::TickFigures now = server->GetTickFigures();
                return now.refusedRecords > before.refusedRecords || now.heldStateBytes > c.record.size();
            },
            20.0));
        // Browses from just before the burst on, each timed from its first ask.
        std::vector<double> answers;
        size_t askedAgain = 0;
        std::thread browsing([&] {
            const int browser = ScriptedServer::BoundSocket(SOCK_DGRAM, LoopbackTest::k_loopback, 0);
            for (int i = 0; i < 8; ++i) {
                // Asked again every 0.1 s: a request the burst crowded out of a full socket
                // costs that much, not the bound.
                answers.push_back(Browse(browser, serverPort, k_unanswered, 0.1, askedAgain));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ::close(browser);
        });
        ScriptedServer::Header update;
        update.type = 104;
        const auto burst = std::chrono::steady_clock::now();
        for (int i = 0; i < 3000; ++i) {
            Bytes record;
            // Names of changing lengths: each moves everything behind the section.
            const std::string name = "project-" + std::to_string(i) + std::string(size_t(i % 16), '-');
            ScriptedServer::Put(record, int32_t(StateSync::IStateProcessor::OpenedProject));
            ScriptedServer::Put(record, int32_t(name.size()));
            record.insert(record.end(), name.begin(), name.end());
            update.sequence = uint32_t(i + 1);
            SendTo(udp, serverPort, ScriptedServer::MakeDatagram(update, record));
            if (i % 100 == 99) std::this_thread::sleep_until(burst + std::chrono::duration<double>(0.12 * (i + 1) / 3000));
        }
        browsing.join();
        const double worst = *std::max_element(answers.begin(), answers.end());
        EXPECT_LT(worst, k_answerBound) << askedAgain << " asked again";
        const MultiplayerServer::TickFigures after = server->GetTickFigures();
        EXPECT_EQ(after.refusedRecords > before.refusedRecords, !c.kept);
        if (!c.kept) {
            EXPECT_LT(after.mostHeldStateBytes, uint64_t(8) << 20) << "the refused record was never held";
        }
        std::printf("%s, then 3,000 OpenedProject datagrams: worst browse %.3f s\n", c.what, worst);
        ::close(tcp);
        ::close(udp);
    }
}
