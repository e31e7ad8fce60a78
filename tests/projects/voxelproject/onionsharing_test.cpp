// A project's onion series in the session: edits reach the world state through the offline
// client with their digest, handles stand in the project's own scene, and a peer's changed
// series replace them, while damaged ones from a peer do not.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "interactiveobject/objectscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "sharingsession.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

std::string StoredDigest(const StateSync::WorldState& world) {
    std::string text;
    for (uint32_t i = 0; i < StateSync::Global::k_multiTrackingHashSize; ++i) {
        const char c = char(world.Read<uint8_t>(StateSync::Global::k_multiTrackingHash + i));
        if (c == '\0') break;
        text += c;
    }
    return text;
}

// A peer's state: the series section and the digest text as they arrive.
void Receive(StateSync::WorldState& world, const OnionTrackingManager::RecordMap& series, const std::string& digest) {
    world.GetSections().Write(StateSync::MultiTrackingSeries, StateSync::MultiTrackingSeriesMap(series.begin(), series.end()));
    char text[StateSync::Global::k_multiTrackingHashSize] = {};
    std::memcpy(text, digest.data(), std::min(digest.size(), sizeof(text)));
    world.WriteBytes(StateSync::Global::k_multiTrackingHash, text, sizeof(text));
    world.SetReceived(true);
}

class OnionSharingTest : public ::testing::Test {
protected:
    QvTest::SharingSession m_session;
    std::unique_ptr<VoxelProject> m_project = std::make_unique<VoxelProject>(&m_session, false);
    OnionTrackingManager& Onion() { return *m_project->GetOnionTrackingManager(); }
};

TEST_F(OnionSharingTest, EditsPublishTheSeriesAndTheirDigest) {
    EXPECT_EQ(StoredDigest(m_session.m_world), "");
    const int32_t id = Onion().CreatePointSeries(3, glm::vec3(1, 2, 3), glm::ivec3(240, 0, 15));
    StateSync::MultiTrackingSeriesMap shared;
    ASSERT_TRUE(m_session.m_world.GetSections().Read(StateSync::MultiTrackingSeries, shared));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.at(id).points.at(3), glm::vec3(1, 2, 3));
    EXPECT_EQ(StoredDigest(m_session.m_world), OnionTrackingManager::HashSeries(Onion().GetSeries()));
    // The handle is an enabled sphere of the project's onion scene.
    ObjectScene& scene = *m_project->GetOnionObjectScene();
    EXPECT_NE(scene.GetClosestObject(glm::vec3(1, 2, 3), 0.01f), nullptr);
    // Deleting the last series publishes the empty map's digest.
    Onion().DeleteSeries(Onion().GetPointSeries().at(id).m_grabHandle);
    EXPECT_EQ(StoredDigest(m_session.m_world), OnionTrackingManager::HashSeries({}));
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(1, 2, 3), 0.01f), nullptr);
}

TEST_F(OnionSharingTest, APeersSeriesReplaceOursAndDamagedOnesDoNot) {
    Onion().CreatePointSeries(0, glm::vec3(5), glm::ivec3(240, 0, 15));
    OnionTrackingManager::RecordMap peer;
    peer[6] = {glm::ivec3(0, 0, 255), {{0, glm::vec3(-1, 0, 0)}, {4, glm::vec3(1, 0, 0)}}};
    Receive(m_session.m_world, peer, OnionTrackingManager::HashSeries(peer));
    Onion().Update(nullptr);
    ASSERT_EQ(Onion().GetPointSeries().size(), 1u);
    EXPECT_EQ(Onion().GetPointSeries().count(6), 1u);
    ObjectScene& scene = *m_project->GetOnionObjectScene();
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(5), 0.01f), nullptr);
    EXPECT_NE(scene.GetClosestObject(glm::vec3(-1, 0, 0), 0.01f), nullptr);

    struct Case {
        const char* name;
        OnionTrackingManager::RecordMap series;
        std::string digest;
    };
    OnionTrackingManager::RecordMap nan;
    nan[2] = {glm::ivec3(1), {{0, glm::vec3(std::numeric_limits<float>::quiet_NaN())}}};
    const Case cases[] = {
        {"a position that is not a number", nan, "changed"},
        {"a digest without its terminator", {}, std::string(65, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(m_session.m_world, c.series, c.digest);
        Onion().Update(nullptr);
        ASSERT_EQ(Onion().GetPointSeries().size(), 1u);
        EXPECT_EQ(Onion().GetPointSeries().count(6), 1u);
    }
}

}  // namespace
