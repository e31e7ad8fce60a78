// The world-state track: states at key times and between them, re-recording, and both tracks
// through a real project database, damaged values included.
#include "keyframes/worldstatetrack.h"

#include <gtest/gtest.h>

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "keyframes/cameratrack.h"
#include "keyframes/globalstaterecord.h"
#include "statesync/globalblock.h"
#include "support/testsupport.h"

namespace {

namespace G = StateSync::Global;

// The offset goes into the last column, so the tests read it back as [3].x. The fixed 1.5 keeps a
// head at x 0 different from an identity matrix.
glm::mat4 Head(float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 1.5f)); }

class WorldStateTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_live.Reset();
        // The lambda is filled in after m_track has been built from m_services, so the tests
        // depend on the track seeing later changes to the services and the flags.
        m_services.worldState = [this] { return &m_live; };
    }
    // The live scene with a project transform (as a translation) and a head.
    void Live(float project, float head) {
        m_live.Write(G::k_projectTransformation, glm::translate(glm::mat4(1.0f), glm::vec3(project, 0.0f, 0.0f)));
        m_live.Write(G::k_headTransform, Head(head));
    }
    static float ProjectX(const StateSync::WorldState& state) {
        return state.Read<glm::mat4>(G::k_projectTransformation)[3].x;
    }

    StateSync::WorldState m_live;
    KeyFrameServices m_services;
    KeyFrameFlags m_flags;
    // Declared last because members are built in order and the track takes both m_services and
    // m_flags.
    WorldStateTrack m_track{m_services, m_flags};
};

TEST_F(WorldStateTrackTest, KeyTimesGiveSnapshotsAndTransitionsBlend) {
    EXPECT_FALSE(m_track.HasRotationAt(0));
    // With no key frame at all, a state still comes back, but its global block is not valid.
    EXPECT_FALSE(m_track.GetStateAt(0).GetGlobal().Valid());
    Live(0.0f, 0.0f);
    m_track.AddKeyFrame(0, 0, true);
    Live(4.0f, 2.0f);
    // Written between the two recordings, so only the key frame at 5000 carries a rotation.
    m_live.Write(G::k_rotationCount, int32_t(1));
    m_track.AddKeyFrame(5000, 0, true);
    struct Case {
        int time;
        float projectX;
    };
    // The blend is eased, not linear: at 1250 of 5000 the fraction is t = 0.25, and 3t² - 2t³ =
    // 0.1875 - 0.03125 = 0.15625, which gives 4 * 0.15625 = 0.625. At the midpoint the easing
    // gives 0.5, hence 2. The head runs from 0 to 2 over the same span, so it is half the project
    // value at each time.
    for (const Case& c : {Case{0, 0.0f}, Case{2500, 2.0f}, Case{1250, 4.0f * 0.15625f}, Case{5000, 4.0f}}) {
        const StateSync::WorldState state = m_track.GetStateAt(c.time);
        EXPECT_NEAR(ProjectX(state), c.projectX, 1e-4f) << c.time;
        EXPECT_NEAR(m_track.GetHeadTransformAt(c.time)[3].x, c.projectX / 2.0f, 1e-4f) << c.time;
    }
    EXPECT_TRUE(m_track.HasRotationAt(5000));
    EXPECT_FALSE(m_track.HasRotationAt(0));

    // Applying writes the session's state and asks the frame to replay its transforms.
    m_track.ApplyAt(2500);
    EXPECT_NEAR(ProjectX(m_live), 2.0f, 1e-4f);
    EXPECT_TRUE(m_live.GetChanged());
    EXPECT_TRUE(m_live.GetTransformReplay());
    // The stored snapshots are copies: the session's writes do not reach them.
    m_live.Write(G::k_projectTransformation, glm::mat4(3.0f));
    EXPECT_NEAR(ProjectX(m_track.GetStateAt(0)), 0.0f, 1e-6f);
}

TEST_F(WorldStateTrackTest, ReRecordingKeepsTheViewAndPreviousCameraNeedsAKeyFrame) {
    // Asking for the previous camera when there is no key frame to take it from records nothing,
    // and the request is still used up.
    m_flags.usePreviousCamera = true;
    Live(1.0f, 1.0f);
    m_track.AddKeyFrame(0, 0, true);
    EXPECT_TRUE(m_track.GetKeyFrameTimes().empty());
    EXPECT_FALSE(m_flags.usePreviousCamera);

    // The second argument is the hold: this key frame covers 0 to 1000, so a recording at 500
    // falls inside it and adds no new time.
    m_track.AddKeyFrame(0, 1000, true);
    Live(5.0f, 9.0f);
    m_track.AddKeyFrame(500, 0, false);  // inside the hold: updates the key frame at 0
    ASSERT_EQ(m_track.GetKeyFrameTimes(), (std::map<int, int>{{0, 1000}}));
    // The update takes the new project x of 5 but keeps the head x of 1 from the first recording,
    // not the live 9.
    EXPECT_NEAR(ProjectX(m_track.GetStateAt(0)), 5.0f, 1e-6f);
    EXPECT_NEAR(m_track.GetStateAt(0).GetHeadTransform(0)[3].x, 1.0f, 1e-6f);

    // Now a key frame exists, so the one at 3000 gets the earlier head x of 1 although the live
    // head is at 9.
    m_flags.usePreviousCamera = true;
    m_track.AddKeyFrame(3000, 0, true);
    EXPECT_NEAR(m_track.GetStateAt(3000).GetHeadTransform(0)[3].x, 1.0f, 1e-6f);
    EXPECT_FALSE(m_flags.usePreviousCamera);
}

// One key frame whose section blob (version 0) has no sections but five bytes.
std::string BareBlob() {
    KeyFrames::StoreWriter out;
    // The order follows the stored layout: key frame count, then time, record, section blob and a
    // closing four-byte number.
    out.Int(1);
    out.Int(0);
    StateSync::WorldState state;
    state.Reset();
    state.Write(G::k_globalStateVersion, int32_t(1));
    KeyFrames::WriteGlobalState(out, state);
    // Zero is the blob's leading number, the same field that the damage test overwrites with 29.
    // The next number announces five bytes that no section accounts for.
    out.Value(uint64_t(0));
    out.Value(uint64_t(5));
    out.Bytes("bytes", 5);
    out.Int(0);
    return out.Take();
}

class TrackDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db.SetPath((m_dir / "db").wstring());
        ProjectIO::DBOpenOptions options;
        options.createIfMissing = true;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // database that did not open.
        ASSERT_TRUE(m_db.Open(options));
        m_live.Reset();
        m_services.worldState = [this] { return &m_live; };
    }
    std::string Stored(const char* key) {
        std::string full, value;
        EXPECT_TRUE(m_db.MakeExperimentKey(key, full));
        // The result of Get is not checked: a key that is gone shows up as an empty string, which
        // is what the tests compare with.
        m_db.Get(full, value);
        return value;
    }
    void Store(const char* key, const std::string& value) {
        std::string full;
        ASSERT_TRUE(m_db.MakeExperimentKey(key, full));
        ASSERT_TRUE(m_db.Put(full, value));
    }

    // Declared before m_db, so the directory object outlives the database that lives inside it.
    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    StateSync::WorldState m_live;
    KeyFrameServices m_services;
    KeyFrameFlags m_flags;
};

TEST_F(TrackDatabaseTest, BothTracksRoundTripAndTheOldCameraKeyGoes) {
    {
        // This track is destroyed at the end of the block, so the one built further down can get
        // its key frames only from the database.
        WorldStateTrack track(m_services, m_flags);
        track.InjectDB(m_db);
        m_live.Write(G::k_surfaceGlobalOpacity, 0.25f);
        m_live.GetSections().Write(StateSync::ShaderUniforms, std::string(R"({"u_gain":"2"})"));
        track.AddKeyFrame(0, 400, true);
        m_live.Write(G::k_surfaceGlobalOpacity, 0.75f);
        track.AddKeyFrame(6000, 0, true);
        // Moves the time and replaces the hold in one call, so {6000, 0} must come back as {7000,
        // 10}.
        ASSERT_TRUE(track.MoveKeyFrame(6000, 7000, 10));
    }
    // Plants a value under the old key; after a camera track has been attached and has recorded,
    // that key must read as empty.
    Store("cameraTrack", "old bytes");
    {
        CameraTrack camera(m_services);
        camera.InjectDB(m_db);
        camera.AddKeyFrame(100, 0, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    }
    EXPECT_TRUE(Stored("cameraTrack").empty());

    WorldStateTrack track(m_services, m_flags);
    track.InjectDB(m_db);
    EXPECT_EQ(track.GetKeyFrameTimes(), (std::map<int, int>{{0, 400}, {7000, 10}}));
    EXPECT_FLOAT_EQ(track.GetStateAt(0).Read<float>(G::k_surfaceGlobalOpacity), 0.25f);
    EXPECT_FLOAT_EQ(track.GetStateAt(7000).Read<float>(G::k_surfaceGlobalOpacity), 0.75f);
    std::string uniforms;
    EXPECT_TRUE(track.GetStateAt(0).GetSections().Read(StateSync::ShaderUniforms, uniforms));
    EXPECT_EQ(uniforms, R"({"u_gain":"2"})");
    CameraTrack camera(m_services);
    camera.InjectDB(m_db);
    EXPECT_EQ(camera.GetValueAt(100)[0].position, glm::vec3(1, 2, 3));

    // Clearing reaches the database as well as the key frames in memory.
    track.Clear();
    EXPECT_TRUE(Stored("worldStateTrack").empty());
}

TEST_F(TrackDatabaseTest, DamagedStoresGiveAnEmptyTrackAndALogLine) {
    {
        WorldStateTrack track(m_services, m_flags);
        track.InjectDB(m_db);
        track.AddKeyFrame(0, 0, true);
        track.AddKeyFrame(2000, 0, true);
    }
    const std::string good = Stored("worldStateTrack");
    // Each of the two key frames takes at least 4 + 7820 + 4 bytes, so more than 15656 in total.
    // This also keeps the offsets patched below, the furthest ending at 8064, inside the string.
    ASSERT_GT(good.size(), 2u * (4u + 7820u + 4u));
    // Patches four bytes of a copy, so each case differs from the good value in one place and the
    // length stays the same.
    auto with = [&good](size_t at, int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The first key frame: count (4), time (4), record (version at 6552 of it), blob.
    const size_t version = 8 + 6552;
    // The blob follows the first record of 7820 bytes. The length patched below lies behind the
    // blob's leading 8 bytes and 28 values of 8 bytes, at 7828 + 232 = 8060.
    const size_t blob = 8 + 7820;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {{"cut short", good.substr(0, good.size() - 3)},
                          {"a count beyond the bytes", with(0, 1000)},
                          {"a negative count", with(0, -2)},
                          {"a record version of 28", with(version, 28)},
                          {"a section blob of a newer layout", with(blob, 29)},
                          {"a section length beyond the bytes", with(blob + 8 + 28 * 8, 0x7fffffff)},
                          {"bytes in a blob without sections", BareBlob()},
                          {"no bytes at all", std::string()},
                          {"three bytes", std::string("abc")}};
    for (const Case& c : cases) {
        Store("worldStateTrack", c.bytes);
        // Made anew for each case and before InjectDB, so the line must come from loading this
        // value and not from an earlier case.
        QvTest::LogRecorder log;
        WorldStateTrack track(m_services, m_flags);
        track.InjectDB(m_db);
        EXPECT_TRUE(track.GetKeyFrameTimes().empty()) << c.what;
        EXPECT_TRUE(log.Contains("damaged")) << c.what << ": " << log.Text();
    }
}

}  // namespace
