// The bytes every setter puts on the wire, and which states and narration conditions let it.
// Expected records are spelled out here byte by byte, apart from the client's writers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"

using namespace StateSync;

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian record bytes: R(id) << value << value ...
struct R {
    // The first four bytes are whatever number is passed, normally the field id. Tests that expect
    // bytes with no id in front either pass another leading value here, as in R(-1) for a slot, or
    // erase these four bytes afterwards.
    explicit R(int32_t id) : bytes(4) { std::memcpy(bytes.data(), &id, 4); }
    template <typename T>
    R& operator<<(const T& v) {
        // Copies the value exactly as it lies in memory, so the static type of the argument
        // decides the width: 2.5 adds eight bytes, 0.5f four and uint8_t(1) one. This is why the
        // expected values are cast; a bare 1 would add four bytes where a flag takes one.
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
        return *this;
    }
    // The length goes in front as four bytes and no terminator follows, so "cells" adds 4 + 5 = 9
    // bytes and an empty string adds four zero bytes.
    R& Text(const std::string& s) {
        *this << int32_t(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Bytes bytes;
};

// Every datagram the client queued since the last call, without its 34-byte prefix.
std::vector<Bytes> Flush(MultiplayerClient& client) {
    // A datagram holds at most 1400 bytes, so room for 1401 can never be found and the client has
    // to close the one it is still filling. Without this call the records just written would not
    // yet be in the send queue.
    client.CheckUpdatePacketSize(1401);
    std::vector<Bytes> out;
    // Datagrams of 34 bytes or fewer carry no record and are left out, so a setter that writes
    // nothing gives an empty list here.
    for (const Network::Packet& p : client.GetSendQueue())
        if (p.GetLength() > 34) out.emplace_back(p.GetData() + 34, p.GetData() + p.GetLength());
    return out;
}

// The pose differs from both the zero and the identity matrix, so a default value cannot pass for
// it. glm stores columns one after another: 0.5 stands on the first three diagonal places and the
// translation 1, 2, 3 takes bytes 48 to 59, so a transposed matrix would show as well.
glm::mat4 SetterPose() {
    glm::mat4 m(0.5f);
    m[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    return m;
}

// One setter call with the exact bytes it must produce. An empty record means that the call must
// send nothing at all.
struct WireCase {
    const char* name;
    std::function<void(MultiplayerClient&)> set;
    Bytes record;  // all records of the call, in one datagram
};

// Idle, so that records are written; the user has no slot yet (-1).
std::vector<WireCase> WireCases() {
    using C = MultiplayerClient;
    const glm::mat4 m = SetterPose();
    const int32_t s = -1;
    // Lambdas that use the pose capture it by value, because they run after this function has
    // returned and its locals are gone.
    std::vector<WireCase> cases = {
        {"ProjectTransform", [=](C& c) { c.UpdateProjectTransform(m); }, (R(201) << m).bytes},
        {"AttachedProjectTransform", [=](C& c) { c.UpdateAttachedProjectTransform(m); }, (R(202) << m).bytes},
        {"HeadTransform", [=](C& c) { c.UpdateHeadTransform(m); }, (R(204) << s << m).bytes},
        {"HandleTransforms", [=](C& c) { c.UpdateHandleTransforms(m, glm::mat4(2.0f)); },
         (R(205) << s << m << glm::mat4(2.0f)).bytes},
        {"ShaderVariant", [](C& c) { c.UpdateShaderVariant(3); }, (R(206) << int32_t(3)).bytes},
        {"AttachedShaderVariant", [](C& c) { c.UpdateAttachedShaderVariant(3); }, (R(207) << int32_t(3)).bytes},
        {"ShaderRenderID", [](C& c) { c.UpdateShaderRenderID(4); }, (R(208) << int32_t(4)).bytes},
        {"AttachedShaderRenderID", [](C& c) { c.UpdateAttachedShaderRenderID(4); }, (R(209) << int32_t(4)).bytes},
        {"ColorMatrix", [](C& c) { c.UpdateColorMatrix({1, 2, 3, 4}); }, (R(210) << glm::ivec4(1, 2, 3, 4)).bytes},
        {"AttachedColorMatrix", [](C& c) { c.UpdateAttachedColorMatrix({1, 2, 3, 4}); },
         (R(211) << glm::ivec4(1, 2, 3, 4)).bytes},
        {"ColorPalette", [](C& c) { c.UpdateColorPalette(5); }, (R(212) << int32_t(5)).bytes},
        {"AttachedColorPalette", [](C& c) { c.UpdateAttachedColorPalette(5); }, (R(213) << int32_t(5)).bytes},
        {"CountingPointUniqueID", [](C& c) { c.UpdateCountingPointUniqueID(9); }, (R(214) << int32_t(9)).bytes},
        {"ROI", [](C& c) { c.UpdateROI({glm::vec3(1), glm::vec3(2)}, true, false); },
         [] {
             // One call writes three records in this order: the two corners (4 + 24 bytes), then
             // the two flags under ids of their own (5 bytes each), 38 bytes in all.
             Bytes b = (R(215) << glm::vec3(1) << glm::vec3(2)).bytes;
             for (const Bytes& r : {(R(230) << uint8_t(1)).bytes, (R(241) << uint8_t(0)).bytes}) b.insert(b.end(), r.begin(), r.end());
             return b;
         }()},
        {"MeshTransform", [=](C& c) { c.UpdateMeshTransform(m); }, (R(216) << m).bytes},
        {"AttachedMeshTransform", [=](C& c) { c.UpdateAttachedMeshTransform(m); }, (R(217) << m).bytes},
        {"UserColor", [](C& c) { c.UpdateUserColor(-5); }, (R(218) << s << int32_t(-5)).bytes},
        {"ShouldClearWhiteboard", [](C& c) { c.UpdateShouldClearWhiteboard(true); }, (R(219) << uint8_t(1)).bytes},
        // The user id -1 taken modulo 32 is bit 31.
        {"AreMenusOpen", [](C& c) { c.UpdateAreMenusOpen(5, true); }, (R(220) << uint32_t(0x80000005u)).bytes},
        {"SurfaceGlobalOpacity", [](C& c) { c.UpdateSurfaceGlobalOpacity(0.5f); }, (R(221) << 0.5f).bytes},
        {"AvatarEmotion", [](C& c) { c.UpdateAvatarEmotion(2); }, (R(222) << s << uint8_t(2)).bytes},
        {"Confetti", [](C& c) { c.UpdateConfetti({1.5, true}); }, (R(223) << s << 1.5 << uint8_t(1)).bytes},
        {"IsRoomOn", [](C& c) { c.UpdateIsRoomOn(false); }, (R(224) << uint8_t(0)).bytes},
        {"SkyboxID", [](C& c) { c.UpdateSkyboxID(2); }, (R(225) << int32_t(2)).bytes},
        {"NarrationState", [](C& c) { c.UpdateNarrationState(3); }, (R(226) << uint8_t(3)).bytes},
        {"IsMuted (no slot)", [](C& c) { c.UpdateIsMuted(); }, {}},
        {"PartyMode", [](C& c) { c.UpdatePartyMode(2.5); }, (R(229) << 2.5).bytes},
        {"NarrationMenuState", [](C& c) { c.UpdateNarrationMenuState(7); }, (R(231) << uint16_t(7)).bytes},
        {"NarrationMenuTransform", [=](C& c) { c.UpdateNarrationMenuTransform(m); }, (R(232) << m).bytes},
        {"NarrationViewerPosition", [](C& c) { c.UpdateNarrationViewerPosition(glm::vec3(1)); }, (R(233) << glm::vec3(1)).bytes},
        {"NarrationViewerLookDirection", [](C& c) { c.UpdateNarrationViewerLookDirection(glm::vec3(2)); },
         (R(234) << glm::vec3(2)).bytes},
        {"RoomBrightness", [](C& c) { c.UpdateRoomBrightnessValue(0.25f); }, (R(235) << 0.25f).bytes},
        {"AutoBrightness", [](C& c) { c.UpdateAutoBrightness(true); }, (R(236) << uint8_t(1)).bytes},
        {"MVDTransform", [=](C& c) { c.UpdateMVDTransform(m); }, (R(237) << m).bytes},
        {"MVDAxisIndex", [](C& c) { c.UpdateMVDAxisIndex({0, 1, 2, 3}); }, (R(238) << glm::ivec4(0, 1, 2, 3)).bytes},
        {"AreLeftRadialMenusOpen", [](C& c) { c.UpdateAreLeftRadialMenusOpen(true); }, (R(239) << s << uint8_t(1)).bytes},
        {"AreRightRadialMenusOpen", [](C& c) { c.UpdateAreRightRadialMenusOpen(true); }, (R(240) << s << uint8_t(1)).bytes},
        {"CutMeshes", [](C& c) { c.UpdateCutMeshes(true); }, (R(242) << uint8_t(1)).bytes},
        {"MeshCutDistance", [](C& c) { c.UpdateMeshCutDistance(0.75f); }, (R(243) << 0.75f).bytes},
        {"TimepointID", [](C& c) { c.UpdateTimepointID(6); }, (R(244) << uint32_t(6)).bytes},
        {"AttachedTimepointID", [](C& c) { c.UpdateAttachedTimepointID(6); }, (R(245) << uint32_t(6)).bytes},
        {"IsMoviePlaying", [](C& c) { c.UpdateIsMoviePlaying(true); }, (R(246) << uint8_t(1)).bytes},
        {"IsAttachedMoviePlaying", [](C& c) { c.UpdateIsAttachedMoviePlaying(true); }, (R(247) << uint8_t(1)).bytes},
        {"FrameHz", [](C& c) { c.UpdateFrameHz(200); }, (R(248) << uint8_t(200)).bytes},
        {"AttachedFrameHz", [](C& c) { c.UpdateAttachedFrameHz(200); }, (R(249) << uint8_t(200)).bytes},
        {"MultiTrackingHash", [](C& c) { c.UpdateMultiTrackingHash("abc"); },
         [] {
             // This string has a fixed width and no length in front. The array initialiser fills
             // the rest with zeros, so "abc" is followed by 62 zero bytes and the record is 4 + 65
             // = 69 bytes long.
             Bytes b = R(250).bytes;
             const char text[65] = "abc";
             b.insert(b.end(), text, text + 65);
             return b;
         }()},
        {"ConferenceTableID", [](C& c) { c.UpdateConferenceTableID(2); }, (R(251) << uint8_t(2)).bytes},
        {"ChairCount", [](C& c) { c.UpdateChairCount(8); }, (R(252) << uint8_t(8)).bytes},
        {"RayCasterTransform", [=](C& c) { c.UpdateRayCasterTransform(m); }, (R(255) << m).bytes},
        {"IsRayCasterSaved", [](C& c) { c.UpdateIsRayCasterSaved(true); }, (R(256) << uint8_t(1)).bytes},
        {"DroneCameraTransform", [=](C& c) { c.UpdateDroneCameraTransform(m); }, (R(257) << m).bytes},
        {"MVDSource", [](C& c) { c.UpdateMVDSource(2); }, (R(258) << uint8_t(2)).bytes},
        {"ShowHideMasks", [](C& c) { c.UpdateShowHideMasks(1); }, (R(259) << int32_t(1)).bytes},
        {"RightRadialSelection", [](C& c) { c.UpdateRightRadialSelection(3); }, (R(260) << s << uint8_t(3)).bytes},
        {"LeftRadialSelection", [](C& c) { c.UpdateLeftRadialSelection(3); }, (R(261) << s << uint8_t(3)).bytes},
        {"IsMirrorModeEnabled", [](C& c) { c.UpdateIsMirrorModeEnabled(true); }, (R(262) << uint8_t(1)).bytes},
        {"SpinData", [](C& c) { c.UpdateSpinData(true); }, (R(263) << uint8_t(1)).bytes},
        {"OpenedProject", [](C& c) { c.UpdateOpenedProject("cells"); }, R(500).Text("cells").bytes},
        {"AttachedProject", [](C& c) { c.UpdateAttachedProject("nuclei"); }, R(501).Text("nuclei").bytes},
        {"ShaderUniforms", [](C& c) { c.UpdateShaderUniforms("{}"); }, R(502).Text("{}").bytes},
        {"AttachedShaderUniforms", [](C& c) { c.UpdateAttachedShaderUniforms("{}"); }, R(503).Text("{}").bytes},
        {"ToolNames", [](C& c) { c.UpdateToolNames("a", "bc"); }, (R(504) << s).Text("a").Text("bc").bytes},
        {"UserGeometry", [](C& c) { c.UpdateUserGeometry("L;"); }, (R(505) << s).Text("L;").bytes},
        {"CountingPointColorMap", [](C& c) { c.UpdateCountingPointColorMap({{1, 5}}); },
         (R(507) << int32_t(1) << int32_t(1) << int32_t(5)).bytes},
        {"UserName", [](C& c) { c.UpdateUserName("Ada"); }, (R(510) << s).Text("Ada").bytes},
        {"UserAffiliation", [](C& c) { c.UpdateUserAffiliation("Lab"); }, (R(511) << s).Text("Lab").bytes},
        {"NewColorPalette", [](C& c) { c.UpdateNewColorPalette("fire"); }, R(522).Text("fire").bytes},
        {"NewAttachedColorPalette", [](C& c) { c.UpdateNewAttachedColorPalette("ice"); }, R(523).Text("ice").bytes},
        // Slot 0 asked for: whatever the user's slot.
        {"UserAvatarInfo", [](C& c) { c.UpdateUserAvatarInfo("u", 7, true); },
         [] {
             // The URL and the version travel as two records, 13 and 9 bytes here, and both must
             // name slot 0. A slot of -1 in either would mean that the last argument of the setter
             // had been ignored for that record.
             Bytes b = (R(525) << int32_t(0)).Text("u").bytes;
             const Bytes v = (R(253) << int32_t(0) << uint8_t(7)).bytes;
             b.insert(b.end(), v.begin(), v.end());
             return b;
         }()},
        {"RotationCount (never sent)", [](C& c) { c.UpdateRotationCount(3); }, {}},
        {"RotationPoint (never sent)", [](C& c) { c.UpdateRotationPoint(glm::vec3(1)); }, {}},
    };
    return cases;
}

// Brings a client into one of the four states the tests need. Offline is the state before Init,
// Idle the one Init leads to, and Paused and Recording are entered from there by one further call.
struct SetterFixture {
    explicit SetterFixture(int state) : client(&world) {
        // The world is reset before Init and before any setter runs, so a value found in it later
        // was written by the call under test.
        world.Reset();
        if (state != MultiplayerClient::Offline) client.Init();
        if (state == MultiplayerClient::Paused) client.Pause();
        if (state == MultiplayerClient::Recording) client.Record(KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""));
    }
    // Declared before the client, which is constructed with its address; members are destroyed in
    // reverse order, so the world outlives the client that points to it.
    WorldState world;
    MultiplayerClient client;
};

}  // namespace

TEST(MultiplayerClientSetters, EveryFixedAndNamedValueHasItsRecordBytes) {
    for (const WireCase& c : WireCases()) {
        // Each case gets a client of its own. With a shared one, records of an earlier case would
        // turn up in the queue or the datagram of the next.
        SetterFixture f(MultiplayerClient::Idle);
        c.set(f.client);
        const std::vector<Bytes> datagrams = Flush(f.client);
        // Covers setters that are held back, such as the mute flag without a slot, and those whose
        // value is not sent at all.
        if (c.record.empty()) {
            EXPECT_TRUE(datagrams.empty()) << c.name;
            continue;
        }
        // Values of unbounded size close the pending datagram and go in one of their own.
        ASSERT_EQ(datagrams.size(), 1u) << c.name;
        // The whole payload is compared, so a stray extra record fails the case just as a wrong
        // byte does.
        EXPECT_EQ(datagrams[0], c.record) << c.name;
    }
}

TEST(MultiplayerClientSetters, CutplanesAlwaysTravelAsTen) {
    SetterFixture f(MultiplayerClient::Idle);
    std::vector<glm::vec4> three(3, glm::vec4(1.0f));
    f.client.UpdateCutplanes(three);
    // The setter takes the vector by reference and pads the caller's own copy, so three planes
    // come back as ten.
    EXPECT_EQ(three.size(), 10u);
    R expected(203);
    expected << int32_t(10);
    // The padding is zero vectors, and the count says ten rather than three: 4 + 4 + 10 * 16 = 168
    // bytes.
    for (int i = 0; i < 10; ++i) expected << (i < 3 ? glm::vec4(1.0f) : glm::vec4(0.0f));
    EXPECT_EQ(Flush(f.client), std::vector<Bytes>{expected.bytes});
}

// Which states and narration conditions let a gate-N, a gate-C and an ungated setter write
// records (Sends) or the local state (Local).
TEST(MultiplayerClientSetters, GatesFollowTheStateAndTheNarration) {
    // For each setter, "Sends" means that exactly one record of it was queued and "Local" that the
    // world holds the new value straight after the call.
    struct Row {
        int state;
        bool narration;
        bool nSends, nLocal, cSends, cLocal, freeSends;
    };
    // Without narration, Offline and Paused write the world but send nothing, Idle sends but
    // leaves the world alone, and Recording does both. Narration stops gates N and C in each state
    // with one exception, the last row: a paused client still writes a gate-C value locally. The
    // ungated setter depends on the state alone and sends in Idle and Recording.
    const Row rows[] = {
        {MultiplayerClient::Offline, false, false, true, false, true, false},
        {MultiplayerClient::Offline, true, false, false, false, false, false},
        {MultiplayerClient::Idle, false, true, false, true, false, true},
        {MultiplayerClient::Idle, true, false, false, false, false, true},
        {MultiplayerClient::Recording, false, true, true, true, true, true},
        {MultiplayerClient::Recording, true, false, false, false, false, true},
        {MultiplayerClient::Paused, false, false, true, false, true, false},
        {MultiplayerClient::Paused, true, false, false, false, true, false},
    };
    for (const Row& row : rows) {
        SetterFixture f(row.state);
        // Set after the state has been entered and before the first setter, since the gates are
        // tested with both conditions in place.
        f.client.SetIsNarrationPlaying(row.narration);
        f.client.UpdateProjectTransform(SetterPose());      // gate N
        f.client.UpdateHeadTransform(SetterPose());         // gate C
        f.client.UpdateAreLeftRadialMenusOpen(true);  // no gate
        std::vector<int32_t> fields;
        // Records follow each other with no length between them, so the walk has to know the size
        // of each: 4 + 64 = 68 for id 201, 4 + 4 + 64 = 72 for id 204, and 4 + 4 + 1 = 9 for id
        // 239. A further setter added to this test needs its size here, or the walk reads ids from
        // the middle of a record.
        for (const Bytes& d : Flush(f.client))
            for (size_t at = 0; at + 4 <= d.size();) {
                int32_t field = 0;
                std::memcpy(&field, d.data() + at, 4);
                fields.push_back(field);
                at += field == 201 ? 68 : field == 204 ? 72 : 9;
            }
        // Exactly one record counts as sent, so a duplicate fails the rows that expect sending.
        auto sent = [&](int32_t id) { return std::count(fields.begin(), fields.end(), id) == 1; };
        const std::string where = "state " + std::to_string(row.state) + (row.narration ? " narrating" : "");
        EXPECT_EQ(sent(201), row.nSends) << where;
        EXPECT_EQ(sent(204), row.cSends) << where;
        EXPECT_EQ(sent(239), row.freeSends) << where;
        // The world starts reset, so it can equal the pose only if the setter wrote it locally.
        // That is checked apart from sending, because Idle sends without writing and Offline
        // writes without sending.
        EXPECT_EQ(f.world.GetProjectTransform(false) == SetterPose(), row.nLocal) << where;
        EXPECT_EQ(f.world.GetHeadTransform(0) == SetterPose(), row.cLocal) << where;
    }
}

// The block size fills two datagrams exactly: slot, time and byte count take 16 bytes and 1354
// samples take 2708, together 2724, which is twice the 1362 bytes left in 1400 after the 34-byte
// prefix and the field id.
TEST(MultiplayerClientSetters, AudioGoesAsTwoFragmentsAndAMeanRecord) {
    std::vector<short> samples(1354);
    // The signs alternate (0, -1, 2, -3 and so on), so a plain mean would come out as 0. The mean
    // of the absolute values is 915981 / 1354, which integer division cuts to 676, so the two
    // cannot be confused.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(i % 2 ? -int(i) : int(i));
    int64_t sum = 0;
    for (short v : samples) sum += std::abs(int(v));
    for (bool muted : {false, true}) {
        SetterFixture f(MultiplayerClient::Idle);
        f.client.SetIsMuted(muted);
        f.client.UpdateAudioBuffer(samples.data(), 2708, 2.5);
        // The two voice fragments are followed by the mean in an ordinary datagram that is still
        // open; closing it makes it the third entry of the queue.
        f.client.CheckUpdatePacketSize(1401);
        const auto& queue = f.client.GetSendQueue();
        ASSERT_EQ(queue.size(), 3u);
        Bytes joined;
        for (int i = 0; i < 2; ++i) {
            const Network::Packet& p = queue[i];
            ASSERT_EQ(p.GetLength(), 1400);
            uint16_t id = 0, size = 0;
            // The fragment's index and the size of its group are the last two fields of the
            // prefix, at offsets 30 and 32.
            std::memcpy(&id, p.GetData() + 30, 2);
            std::memcpy(&size, p.GetData() + 32, 2);
            EXPECT_EQ(id, i);
            EXPECT_EQ(size, 2);
            int32_t field = 0;
            std::memcpy(&field, p.GetData() + 34, 4);
            EXPECT_EQ(field, 400);
            // Each fragment repeats the field id after its prefix. Skipping 34 + 4 bytes leaves
            // the parts of the body, which can then be joined without a gap.
            joined.insert(joined.end(), p.GetData() + 38, p.GetData() + 1400);
        }
        // Slot, time, byte count, then the samples scrambled with the audio key.
        ASSERT_EQ(joined.size(), 2724u);
        // R serves here only to lay out bytes: its first value is the slot -1, not a field id.
        // Slot, time and byte count stay unscrambled.
        EXPECT_EQ((R(-1) << 2.5 << int32_t(2708)).bytes, Bytes(joined.begin(), joined.begin() + 16));
        // A second pass of Scramble with the same key has to give the samples back. It runs over
        // the joined block, not over each fragment.
        KZ::Scramble(joined.data() + 16, 2708, KZ::Keys::Get(KZ::Keys::Id::AudioKey).c_str());
        std::vector<short> heard(1354);
        std::memcpy(heard.data(), joined.data() + 16, 2708);
        // Muting replaces the samples with zeros but keeps the block at full length, so fragments,
        // sizes and time are the same as for an open microphone.
        EXPECT_EQ(heard, muted ? std::vector<short>(1354, 0) : samples);
        // The mean of what was captured, muted or not.
        const Bytes mean(queue[2].GetData() + 34, queue[2].GetData() + queue[2].GetLength());
        // The sum is 64 bits wide, so the quotient must be cast to take four bytes in the record.
        EXPECT_EQ(mean, (R(254) << int32_t(-1) << int32_t(sum / 1354)).bytes);
    }
    // Blocks of another length are refused.
    SetterFixture f(MultiplayerClient::Idle);
    // One sample too few and one too many. Neither the voice nor its mean may be sent for such a
    // block.
    f.client.UpdateAudioBuffer(samples.data(), 2706, 1.0);
    f.client.UpdateAudioBuffer(samples.data(), 2710, 1.0);
    EXPECT_TRUE(Flush(f.client).empty());
}

TEST(MultiplayerClientSetters, OversizedNamesAreFragmentedNotCut) {
    SetterFixture f(MultiplayerClient::Idle);
    const std::string name(3000, 'n');
    // A small record is left pending on purpose: the large one must not overtake it or be mixed
    // into its datagram.
    f.client.UpdateShaderRenderID(1);
    f.client.UpdateOpenedProject(name);
    f.client.CheckUpdatePacketSize(1401);
    std::vector<Network::Packet> queue;
    for (const Network::Packet& p : f.client.GetSendQueue())
        if (p.GetLength() > 34) queue.push_back(p);
    // The body is 4 + 3000 = 3004 bytes and a fragment holds 1362, which gives parts of 1362, 1362
    // and 280.
    ASSERT_EQ(queue.size(), 4u);  // the earlier record's datagram, then three fragments
    Bytes joined;
    // Starts at 1 because the first entry is the pending record's own datagram, which is not part
    // of the group.
    for (size_t i = 1; i < queue.size(); ++i) {
        uint16_t size = 0;
        std::memcpy(&size, queue[i].GetData() + 32, 2);
        EXPECT_EQ(size, 3);
        joined.insert(joined.end(), queue[i].GetData() + 38, queue[i].GetData() + queue[i].GetLength());
    }
    const Bytes record = R(500).Text(name).bytes;
    // The field id was stripped from each fragment above, so it is left out of the expected record
    // too; the length and the full name must remain.
    EXPECT_EQ(joined, Bytes(record.begin() + 4, record.end()));
}

TEST(MultiplayerClientSetters, ThirtyRecordsShareADatagramUntilOneDoesNotFit) {
    SetterFixture f(MultiplayerClient::Idle);
    // 19 head transforms of 72 bytes fill 1368 > 1366: the 19th starts a second datagram.
    for (int i = 0; i < 19; ++i) f.client.UpdateHeadTransform(SetterPose());
    const std::vector<Bytes> datagrams = Flush(f.client);
    ASSERT_EQ(datagrams.size(), 2u);
    // Small records are not split: 18 of them take 1296 bytes and leave 70 free, two short of what
    // the next one needs, so it moves to the next datagram whole.
    EXPECT_EQ(datagrams[0].size(), 18u * 72u);
    EXPECT_EQ(datagrams[1].size(), 72u);
}

// Recording: voice as captured (unscrambled, slot 0), its mean in the frame's entry, and a
// supplemental image by name only.
TEST(MultiplayerClientSetters, RecordingWritesVoiceAndImageEntries) {
    WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    // The client is given this handle and the test reads the recording back through it at the end,
    // so both must refer to the same memory file.
    const KZ::FileHandle record(std::make_shared<KZ::MemoryFileAppenable>(), "");
    client.Record(record);
    // Entries are stamped with the client's time. The voice record also carries its own time, 1.5,
    // so the two differ and cannot be swapped unnoticed.
    client.SetTime(4.0);
    std::vector<short> samples(1354, 7);
    client.UpdateAudioBuffer(samples.data(), 2708, 1.5);
    KZ::FileHandle image(std::make_shared<KZ::MemoryFileAppenable>(), "");
    image.Write("pixels", 6);
    client.UpdateSupplementalImage("slide", image);
    // The mean is written by this call, under time 4.0 + 0.5 = 4.5, while the voice and the image
    // were entered under 4.0 by their setters. That fixes the order of the three entries.
    client.Update(0.5f);

    const auto* p = static_cast<const uint8_t*>(record.GetPointerConst());
    const Bytes all(p, p + record.GetSize());
    // Slot 0 stands here where a client that sends would put -1, and the samples follow as they
    // are. The record is 20 + 2708 = 2728 bytes long.
    Bytes voice = (R(400) << int32_t(0) << 1.5 << int32_t(2708)).bytes;
    voice.insert(voice.end(), reinterpret_cast<const uint8_t*>(samples.data()),
                 reinterpret_cast<const uint8_t*>(samples.data()) + 2708);
    // An entry begins with an eight-byte time and a four-byte length of the records that follow,
    // without any id. R always starts with an id, so a dummy 0 is written and its four bytes are
    // erased on the next line.
    Bytes expected = (R(0) << 4.0 << int32_t(voice.size())).bytes;
    expected.erase(expected.begin(), expected.begin() + 4);
    expected.insert(expected.end(), voice.begin(), voice.end());
    // The image's size is recorded as 0 and no pixels follow, although six bytes were handed over:
    // 4 + 4 + 5 + 8 = 21 bytes.
    const Bytes slide = (R(700).Text("slide") << uint64_t(0)).bytes;
    Bytes entry = (R(0) << 4.0 << uint32_t(slide.size())).bytes;
    entry.erase(entry.begin(), entry.begin() + 4);
    expected.insert(expected.end(), entry.begin(), entry.end());
    expected.insert(expected.end(), slide.begin(), slide.end());
    // All samples are 7, so the mean is 7 as well; the slot is 0, as in the voice record.
    const Bytes mean = (R(254) << int32_t(0) << int32_t(7)).bytes;
    entry = (R(0) << 4.5 << int32_t(mean.size())).bytes;
    entry.erase(entry.begin(), entry.begin() + 4);
    expected.insert(expected.end(), entry.begin(), entry.end());
    expected.insert(expected.end(), mean.begin(), mean.end());
    // The file is compared as a whole, which also pins the order of the entries and shows that
    // nothing stands before, between or after them: 2740 + 33 + 24 = 2797 bytes.
    EXPECT_EQ(all, expected);
    // Recording an image does not touch the local state: the world's supplemental name stays
    // empty.
    EXPECT_EQ(world.GetSupplementalName(), "");
}
