// A room on loopback: the server with its own thread and sockets and three clients of the
// engine, each with its own world state, driven frame by frame from the test thread.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "loopbackroom.h"
#include "scriptedserver.h"
#include "statesync/globalblock.h"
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
