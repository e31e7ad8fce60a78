/*
 * Checks the radial menus' grow animation and the placing, size and colour of their section
 * markers. Each hand has its own timer, transform and active sections, and the view number passed
 * to GetMarkers picks the hand: 4 and 6 read the left one, 5 and 7 the right. The clock is passed
 * in as milliseconds and the scale as a factor, so no case waits for real time or depends on the
 * animation to get its markers.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "virtualdisplay/virtualdisplayradial.h"

namespace {

void ExpectNear(const glm::vec3& got, const glm::vec3& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

TEST(VirtualDisplayRadial, GrowAnimationOverTwoHundredMilliseconds) {
    VirtualDisplayRadial radial;
    EXPECT_FLOAT_EQ(radial.GetScale(true, 5000), 1.0f) << "before any start the menu is full size";
    radial.StartScaleTimer(true, 1000);
    // The scale is linear over 200 ms: 100 ms after the start at 1000 gives 0.5. It is held at 1
    // afterwards, and at 0 for a clock that reads earlier than the start.
    const struct {
        int64_t now;
        float scale;
    } rows[] = {{1000, 0.0f}, {1100, 0.5f}, {1200, 1.0f}, {1900, 1.0f}, {900, 0.0f}};
    for (const auto& row : rows) EXPECT_FLOAT_EQ(radial.GetScale(true, row.now), row.scale) << row.now;
    EXPECT_FLOAT_EQ(radial.GetScale(false, 1000), 1.0f) << "the other hand keeps its own timer";
}

// A menu opened at (1, 2, 3) facing a user in the +y direction (the engine's z is up): the
// tool's orientation has the side (-1, 0, 0), up (0, 0, 1) and towards-user (0, 1, 0) columns.
TEST(VirtualDisplayRadial, MarkersLieAroundTheMenuCentre) {
    VirtualDisplayRadial radial;
    glm::mat4 pose(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 1, 0, 0), glm::vec4(1, 2, 3, 1));
    radial.SetTransform(pose, true);
    radial.SetActiveSections(true, 0b1111u);
    radial.SetSelected(0, true);
    VirtualDisplayRadial::Markers markers;
    ASSERT_EQ(radial.GetMarkers(5, 1.0f, markers), 4);
    // Up, down, left, right by 0.1 in the menu's plane, 0.05 behind it (away from the user).
    const glm::vec3 centres[4] = {{1.0f, 1.95f, 3.1f}, {1.0f, 1.95f, 2.9f}, {1.1f, 1.95f, 3.0f}, {0.9f, 1.95f, 3.0f}};
    // The marker's offset goes through the pose's columns: section 2 lies at -0.1 along the side
    // column (-1, 0, 0), which is +0.1 in world x. The columns have unit length, so the length of
    // world[0] is the marker's scale alone.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(glm::vec3(markers[static_cast<size_t>(i)].world[3]), centres[i]);
        const float size = glm::length(glm::vec3(markers[static_cast<size_t>(i)].world[0]));
        EXPECT_NEAR(size, i == 0 ? 1.1f : 1.0f, 1e-5f) << "the selected section is larger";
        EXPECT_EQ(markers[static_cast<size_t>(i)].color,
                  i == 0 ? glm::vec4(0.3f, 0.61f, 0.74f, 0.4f) : glm::vec4(0.235f, 0.235f, 0.235f, 0.275f));
    }
    // Another user's menu (view 7) lies in the plane itself and marks the selection larger.
    ASSERT_EQ(radial.GetMarkers(7, 0.5f, markers), 4);
    // The scale shrinks the offset as well as the marker: 0.1 * 0.5 puts section 0 at z = 3.05,
    // and y stays 2.0 as nothing is pushed behind the plane.
    ExpectNear(glm::vec3(markers[0].world[3]), {1.0f, 2.0f, 3.05f});
    EXPECT_NEAR(glm::length(glm::vec3(markers[0].world[0])), 0.5f * 1.25f, 1e-5f) << "grown half way";
    ExpectNear(glm::vec3(markers[1].world[3]), {1.0f, 2.0f, 2.95f});
}

TEST(VirtualDisplayRadial, OnlyActiveSectionsOfTheViewsHand) {
    VirtualDisplayRadial radial;
    radial.SetActiveSections(true, 0b0100u);
    radial.SetActiveSections(false, 0b0011u);
    radial.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), false);
    VirtualDisplayRadial::Markers markers;
    // The count is the number of set bits for the view's hand, one for 0b0100 and two for 0b0011.
    // Views outside 4 to 7 give 0, negative ones included.
    const struct {
        int view;
        int count;
    } rows[] = {{3, 0}, {4, 2}, {5, 1}, {6, 2}, {7, 1}, {8, 0}, {-1, 0}};
    for (const auto& row : rows) EXPECT_EQ(radial.GetMarkers(row.view, 1.0f, markers), row.count) << "view " << row.view;
    radial.GetMarkers(4, 1.0f, markers);
    EXPECT_NEAR(markers[0].world[3].x, 5.0f, 1e-5f) << "the left hand's markers stand at the left menu";
    radial.SetActiveSections(false, 0b110000u);
    EXPECT_EQ(radial.GetMarkers(4, 1.0f, markers), 0) << "bits above the four sections draw nothing";
}

}  // namespace
