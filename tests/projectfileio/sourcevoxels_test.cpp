/*
 * Checks when a voxel size recorded in a project's database is believed and when the padded
 * pyramid size is returned instead. One project is read first with nothing recorded; then each
 * case overwrites the same key and reads it back. A size counts if every axis is a whole number
 * from 1 to 32.
 */
#include "projectfileio/sourcevoxels.h"

#include <gtest/gtest.h>

#include <limits>

#include "blockstoretestsupport.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "support/testsupport.h"

namespace {

// A pyramid of blocks of 16 voxels and height 1 spans 32 voxels per axis: what a source that
// does not say its own size is taken to be.
TEST(SourceVoxelsTest, TheRecordedSizeCountsOnlyWhenItFitsThePyramid) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    ProjectIO::Project project = QvTest::CreateContainer(dir.Path(), "p", glm::ivec3(16), 1, 1);
    ASSERT_TRUE(QvTest::Standard(project).CreateDatabase());
    const glm::ivec3 padded(32);
    ASSERT_EQ(project.GetProjectDimensionsInUnitVoxels(), padded);
    // Starts as true so that the false below proves the call sets it.
    bool recorded = true;
    EXPECT_EQ(ProjectIO::GetSourceVoxels(project, &recorded), padded) << "nothing recorded";
    EXPECT_FALSE(recorded);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        glm::vec3 stored;
        bool fits;
    } cases[] = {
        {{29, 23, 6}, true},  {{1, 1, 1}, true},    {{32, 32, 32}, true},   {{33, 23, 6}, false},
        {{29, 0, 6}, false},  {{29, 23, -6}, false}, {{29.5f, 23, 6}, false}, {{nan, 23, 6}, false},
    };
    for (const auto& c : cases) {
        project.GetDBAccessor().WriteValue(ProjectIO::k_sourceVoxelsKey, c.stored);
        const glm::ivec3 got = ProjectIO::GetSourceVoxels(project, &recorded);
        EXPECT_EQ(recorded, c.fits) << c.stored.x << " " << c.stored.y << " " << c.stored.z;
        EXPECT_EQ(got, c.fits ? glm::ivec3(c.stored) : padded) << c.stored.x << " " << c.stored.y << " " << c.stored.z;
    }
    // The record still holds the last case, whose NaN does not fit, so the padded size is returned
    // here too.
    EXPECT_EQ(ProjectIO::GetSourceVoxels(project), padded) << "the answer without asking whether it was recorded";
}

}  // namespace
