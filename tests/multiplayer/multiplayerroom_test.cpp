// A room on loopback: the server with its own thread and sockets and three clients of the
// engine, each with its own world state, driven frame by frame from the test thread.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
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
        Bytes records;
        for (int k = 0; k < 15; ++k) {
            ScriptedServer::Put(records, int32_t(StateSync::IStateProcessor::MaskStrokes));
            StateSync::MaskStroke stroke{};
            stroke.values[0] = float(k);
            ScriptedServer::PutBytes(records, &stroke, sizeof stroke);
        }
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
        Header h;
        h.type = 101;
        while (flooding) {
            const auto browsed = std::chrono::steady_clock::now();
            double took = k_unanswered;
            Bytes reply(Datagram::k_size);
            for (double nextAsk = 0.0; took == k_unanswered && nextAsk < k_unanswered; nextAsk += k_askAgain) {
                if (nextAsk > 0.0) ++askedAgain;
                SendTo(s, serverPort, ScriptedServer::MakeDatagram(h));
                const double until = std::min(nextAsk + k_askAgain, k_unanswered);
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
            answers.push_back(took);
            // Answers to a browse's earlier asks are not the next browse's.
            while (::recv(s, reply.data(), reply.size(), MSG_DONTWAIT) > 0) {
            }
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
