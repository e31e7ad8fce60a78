#include "projects/voxelproject/usercoordinateframetransformation.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace {

constexpr float k_eps = 1e-5f;

void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = k_eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectMat(const glm::mat4& a, const glm::mat4& b, float eps = k_eps) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

float LowestCornerZ(const UserCoordinateFrameTransformation& t) {
    const aabbf box = t.GetBoundingBox();
    float lowest = std::numeric_limits<float>::max();
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 c((k & 1) ? box.min.x : box.max.x, (k & 2) ? box.min.y : box.max.y, (k & 4) ? box.min.z : box.max.z);
        lowest = std::min(lowest, (t.GetTransform() * glm::vec4(c, 1.0f)).z);
    }
    return lowest;
}

}  // namespace

TEST(UserCoordinateFrameTransformation, NewObjectIsTheIdentityWithFitScaleOneHalf) {
    UserCoordinateFrameTransformation t;
    ExpectMat(t.GetTransform(), glm::mat4(1.0f));
    ExpectMat(t.GetCorrectedTransform(), glm::mat4(1.0f));
    ExpectVec(t.GetPosition(), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(t.GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(t.GetFitScale(), 0.5f);
}

TEST(UserCoordinateFrameTransformation, FitPutsTheBoxCentreAtTheRoomCentre) {
    UserCoordinateFrameTransformation t;
    t.SetBoundingBox({glm::vec3(0.0f), glm::vec3(10.0f, 20.0f, 40.0f)});
    t.Reset();
    EXPECT_FLOAT_EQ(t.GetScale(), 0.025f);
    ExpectVec(t.GetPosition(), glm::vec3(-0.125f, -0.25f, 0.7f));
    ExpectVec(t.LocalToWorld(glm::vec3(5.0f, 10.0f, 20.0f)), glm::vec3(0.0f, 0.0f, 1.2f));
    // A degenerate box still gets a usable scale.
    t.SetBoundingBox({glm::vec3(3.0f), glm::vec3(3.0f)});
    EXPECT_FLOAT_EQ(t.GetFitScale(), 0.01f);
}

TEST(UserCoordinateFrameTransformation, TableModeOffsetsThePoseOnce) {
    UserCoordinateFrameTransformation t;
    EXPECT_TRUE(t.SetTableMode(true));
    EXPECT_FLOAT_EQ(t.GetScale(), 0.5f);
    ExpectVec(t.GetOffset(), glm::vec3(0.0f, 0.3f, 1.3f));
    ExpectVec(t.GetPosition(), glm::vec3(0.0f, 0.3f, 1.3f));
    ExpectMat(t.GetLocalTransform(), glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
    const glm::mat4 before = t.GetTransform();
    EXPECT_FALSE(t.SetTableMode(true));
    ExpectMat(t.GetTransform(), before);
    // Position round trip in and out of table mode.
    t.SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    ExpectVec(t.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(t.SetTableMode(false));
    t.SetPosition(glm::vec3(-1.0f, 0.5f, 2.0f));
    ExpectVec(t.GetPosition(), glm::vec3(-1.0f, 0.5f, 2.0f));
}

TEST(UserCoordinateFrameTransformation, TableModeLiftKeepsTheBoxAboveTheTable) {
    struct Case {
        float lowestCorner;
        float expectedLowest;
    };
    for (const Case& c : {Case{0.5f, 0.8f}, Case{0.8f, 0.8f}, Case{1.1f, 1.1f}}) {
        UserCoordinateFrameTransformation t;
        t.SetTableMode(true);
        t.SetOffset(glm::vec3(0.0f));  // the table-mode offset would lift every pose
        // Unit box (half extent 1) at scale 0.5: the lowest corner is 0.5 below the position.
        const glm::mat4 pose = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, 0.0f, c.lowestCorner + 0.5f)),
                                          glm::vec3(0.5f));
        t.SetTransform(pose);
        EXPECT_NEAR(LowestCornerZ(t), c.expectedLowest, 1e-5f) << c.lowestCorner;
        EXPECT_NEAR(t.GetLocalTransform()[3][0], 0.2f, 1e-5f);
    }
}

TEST(UserCoordinateFrameTransformation, DecompositionStoresAUniformMeanScale) {
    UserCoordinateFrameTransformation t;
    const glm::mat4 R = glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
    const glm::mat4 M = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) * R *
                        glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    t.SetTransform(M);
    EXPECT_NEAR(t.GetScale(), 2.0f, 1e-5f);
    ExpectVec(t.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    ExpectMat(t.GetTransform(), M, 1e-5f);
    ExpectMat(t.GetRotation(), R, 1e-5f);

    // Rows of lengths 1, 2 and 3 give scale 2.
    t.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_NEAR(t.GetScale(), 2.0f, 1e-5f);

    // SetWorldTransform takes the pose in the parent frame.
    t.SetOffset(glm::vec3(0.0f, 0.3f, 1.3f));
    t.SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.3f, 2.3f)));
    ExpectVec(glm::vec3(t.GetLocalTransform()[3]), glm::vec3(0.0f, 0.0f, 1.0f));
}

TEST(UserCoordinateFrameTransformation, MappingsAreInverseAndCorrectionAppliesLast) {
    UserCoordinateFrameTransformation t;
    t.SetBoundingBox({glm::vec3(-4.0f), glm::vec3(4.0f)});
    t.Reset();
    t.SetCorrection(glm::vec3(1.0f, 1.0f, 2.0f));
    t.Rotate(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.0f, 0.0f, 1.0f)));
    const glm::vec3 p(1.0f, -2.0f, 3.0f);
    ExpectVec(t.WorldToLocal(t.LocalToWorld(p)), p, 1e-4f);
    ExpectVec(t.LocalToWorld(glm::vec3(0.0f, 0.0f, 1.0f)) - t.LocalToWorld(glm::vec3(0.0f)),
              glm::vec3(0.0f, 0.0f, 2.0f * t.GetScale()));
    EXPECT_NEAR(t.WorldToLocalLength(0.125f), 1.0f, 1e-5f);
    // The chair transform of this class changes nothing.
    const glm::mat4 before = t.GetCorrectedTransform();
    t.SetChairTransform(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f)));
    ExpectMat(t.GetCorrectedTransform(), before);
    // The parent frame is offset then base transform.
    t.SetOffset(glm::vec3(1.0f, 0.0f, 0.0f));
    ExpectVec(t.WorldToParent(glm::vec3(1.0f, 2.0f, 3.0f)), glm::vec3(0.0f, 2.0f, 3.0f));
    const TransformationRay ray = t.WorldRayToParent({glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f)});
    ExpectVec(ray.origin, glm::vec3(0.0f));
    ExpectVec(ray.direction, glm::vec3(0.0f, 1.0f, 0.0f));
}

TEST(UserCoordinateFrameTransformation, ZeroScaleSingularAndNaNInputsAreRefused) {
    QvTest::LogRecorder log;
    QvTest::DialogScript dialogs;
    UserCoordinateFrameTransformation t;
    t.SetBoundingBox({glm::vec3(0.0f), glm::vec3(10.0f, 20.0f, 40.0f)});
    t.Reset();
    const glm::mat4 pose = t.GetCorrectedTransform();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    t.SetScale(0.0f);
    t.SetScale(nan);
    t.SetTransform(glm::mat4(0.0f));
    t.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.0f)));  // flat: singular
    glm::mat4 withNaN(1.0f);
    withNaN[1][2] = nan;
    t.SetTransform(withNaN);
    t.SetWorldTransform(withNaN);
    t.SetRotation(glm::mat4(0.0f));
    t.Rotate(glm::mat4(0.0f));
    t.SetBaseTransform(glm::mat4(0.0f));
    t.SetCorrection(glm::vec3(1.0f, 0.0f, 1.0f));
    t.SetPosition(glm::vec3(nan));
    t.SetBoundingBox({glm::vec3(nan), glm::vec3(1.0f)});
    ExpectMat(t.GetCorrectedTransform(), pose);
    ExpectMat(t.GetInverseCorrectedTransform() * pose, glm::mat4(1.0f), 1e-4f);

    // The outline: a box 100 room units or more across is not drawn; a normal one is, with a
    // dash of 0.1 room units.
    float dash = 0.0f;
    ASSERT_TRUE(t.BoundingBoxOutline(dash));
    EXPECT_NEAR(dash, 0.1f / 0.025f, 1e-3f);
    t.SetScale(10.0f);
    EXPECT_FALSE(t.BoundingBoxOutline(dash));
    t.SetScale(0.025f);
    t.SetBoundingBox({glm::vec3(1.0f), glm::vec3(1.0f)});
    EXPECT_FALSE(t.BoundingBoxOutline(dash));
}

// The names the tools use: a tip placed in project coordinates is drawn back where it was,
// also in table mode, whose offset is already part of the model matrix; lengths and per-axis
// scales carry the voxel correction.
TEST(UserCoordinateFrameTransformation, ToolNamesMapBothWaysWithTheTableOffset) {
    for (const bool table : {false, true}) {
        SCOPED_TRACE(table ? "table mode" : "room mode");
        UserCoordinateFrameTransformation t;
        t.SetBoundingBox({glm::vec3(-4.0f), glm::vec3(4.0f)});
        t.SetTableMode(table);
        t.Reset();
        t.SetCorrection(glm::vec3(1.0f, 1.0f, 2.0f));
        t.Rotate(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.0f, 0.0f, 1.0f)));
        const glm::vec3 tip(0.2f, -0.1f, 1.4f);
        ExpectVec(t.ProjectToWorld(t.WorldToProject(tip)), tip, 1e-4f);
        const glm::vec3 p(1.0f, -2.0f, 3.0f);
        ExpectVec(glm::vec3(t.GetOffsetModelMatrix() * glm::vec4(p, 1.0f)), t.ProjectToWorld(p), 1e-5f);
        ExpectVec(t.GetAxisScale(), glm::vec3(0.125f, 0.125f, 0.25f));
        EXPECT_NEAR(t.WorldLengthToProject(0.125f), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(t.GetUnitFactor(), 0.125f);
        const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(1.0f, 0.0f, 0.0f));
        t.SetRotationMatrix(turn);
        ExpectMat(t.GetRotationMatrix(), turn);
    }
    UserCoordinateFrameTransformation flat;
    flat.SetBoundingBox({glm::vec3(3.0f), glm::vec3(3.0f)});
    EXPECT_FLOAT_EQ(flat.GetUnitFactor(), 0.01f);
}

// The hand tools read the model matrix (with the voxel correction), turn and move it, and set it
// back: the correction must not be folded into the pose's scale, so a point of the box follows
// the hand's change exactly. The scaled world matrix is the world matrix times the scale vector.
TEST(UserCoordinateFrameTransformation, ModelMatrixRoundTripKeepsTheCorrection) {
    UserCoordinateFrameTransformation t;
    t.SetCorrection({1.0f, 2.0f, 0.5f});
    t.SetPosition({0.1f, -0.2f, 1.2f});
    t.SetRotation(glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 1.0f, 0.0f)));
    t.SetScale(0.25f);
    const glm::mat4 before = t.GetModelMatrix();
    t.SetModelMatrix(before);
    ExpectMat(t.GetModelMatrix(), before);

    const glm::mat4 change = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0.0f, -0.1f)) *
                             glm::rotate(glm::mat4(1.0f), 1.1f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(1.5f));
    const glm::vec3 corner(1.0f, -1.0f, 1.0f);
    const glm::vec3 expected(change * glm::vec4(t.LocalToWorld(corner), 1.0f));
    t.SetModelMatrix(change * before);
    ExpectVec(t.LocalToWorld(corner), expected);
    EXPECT_NEAR(t.GetScale(), 0.375f, k_eps);
    ExpectMat(t.GetScaledWorldMatrix(), t.GetWorldMatrix() * glm::scale(glm::mat4(1.0f), t.GetScaleVector()));
    ExpectMat(t.GetScaledWorldMatrix() * t.GetInverseScaledWorldMatrix(), glm::mat4(1.0f), 1e-4f);

    // The placement: a base turn maps world points into the placement frame by its inverse.
    const glm::mat4 base = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f));
    t.SetBaseTransform(base);
    ExpectMat(t.GetPlacementMatrix(), base);
    ExpectVec(t.WorldToPlacement({0.0f, 1.0f, 0.0f}), {1.0f, 0.0f, 0.0f});
    ExpectMat(t.GetLocalRotationMatrix(), t.GetRotation());
}
