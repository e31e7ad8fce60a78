// The annotations a project shares reach the world state as update records through the
// offline client.
#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/sha256.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/annotationrecords.h"
#include "projects/projectsession.h"
#include "statesync/recordcodec.h"
#include "sharingsession.h"
#include "statesync/worldstate.h"

namespace {

using QvTest::SharingSession;

}  // namespace

TEST(SharedAnnotations, PublishedAnnotationsLandInTheirSections) {
    SharingSession session;
    const std::vector<ProjectIO::ColorPointRecord> points = {{glm::vec3(1, 2, 3), 4, 5}};
    const std::vector<ProjectIO::AngleRecord> angles = {{glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), 90.0f}};
    const std::vector<std::vector<ProjectIO::AnchorRecord>> lengths = {{{glm::vec3(0), 0, 0}, {glm::vec3(3, 4, 0), 5, 5}}};
    const std::map<int32_t, ProjectIO::OnionSeriesRecord> series = {{2, {glm::ivec3(255, 0, 0), {{0, glm::vec3(1)}}}}};
    session.PublishAnnotations(points, angles, lengths, series);

    const StateSync::SectionTable& sections = session.m_world.GetSections();
    std::vector<StateSync::ColorPoint> pointsBack;
    ASSERT_TRUE(sections.Read(StateSync::Section::CountingPoints, pointsBack));
    ASSERT_EQ(pointsBack.size(), 1u);
    EXPECT_EQ(pointsBack[0].uniqueID, 5);
    std::vector<StateSync::AngleAnchor> anglesBack;
    ASSERT_TRUE(sections.Read(StateSync::Section::AngleMeasurements, anglesBack));
    EXPECT_EQ(anglesBack.size(), 1u);
    StateSync::LengthMeasurementList lengthsBack;
    ASSERT_TRUE(sections.Read(StateSync::Section::LengthMeasurements, lengthsBack));
    ASSERT_EQ(lengthsBack.size(), 1u);
    EXPECT_EQ(lengthsBack[0][1].totalLength, 5.0f);
    StateSync::MultiTrackingSeriesMap seriesBack;
    ASSERT_TRUE(sections.Read(StateSync::Section::MultiTrackingSeries, seriesBack));
    EXPECT_EQ(seriesBack.at(2).color, glm::ivec3(255, 0, 0));

    // The digest names the tracks as they travel.
    KZ::FileHandle bytes(std::make_shared<KZ::MemoryFileAppenable>(), "");
    StateSync::Encode(bytes, series);
    const std::string digest = sha256(static_cast<const unsigned char*>(bytes.GetPointerConst()), bytes.GetSize());
    std::string stored(64, '\0');
    session.m_world.GetGlobal().Seek(StateSync::Global::k_multiTrackingHash);
    session.m_world.GetGlobal().Read(stored.data(), 64);
    EXPECT_EQ(stored, digest);
}
