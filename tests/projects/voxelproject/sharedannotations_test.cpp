// The annotations a project shares reach the world state as update records through the
// offline client.
#include <gtest/gtest.h>

#include "multiplayer/multiplayerclient.h"
#include "projectfileio/annotationrecords.h"
#include "projects/projectsession.h"
#include "sharingsession.h"
#include "statesync/worldstate.h"

namespace {

using QvTest::SharingSession;

}  // namespace

// Publishes one annotation of each of three kinds through the session and reads them back from the
// world state's section table. No update or network step comes between, so the offline client must
// have written the records by the time PublishAnnotations returns.
TEST(SharedAnnotations, PublishedAnnotationsLandInTheirSections) {
    SharingSession session;
    // The two integers differ so that a mix-up shows: the 5 must come back as uniqueID.
    const std::vector<ProjectIO::ColorPointRecord> points = {{glm::vec3(1, 2, 3), 4, 5}};
    const std::vector<ProjectIO::AngleRecord> angles = {{glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), 90.0f}};
    // One measurement with two anchors. The second lies sqrt(9 + 16) = 5 from the first, matching
    // the total length read back below.
    const std::vector<std::vector<ProjectIO::AnchorRecord>> lengths = {{{glm::vec3(0), 0, 0}, {glm::vec3(3, 4, 0), 5, 5}}};
    session.PublishAnnotations(points, angles, lengths);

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
}
