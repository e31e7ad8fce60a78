#pragma once
// Component-wise comparisons of glm vectors for tests.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

namespace QvTest {

inline void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

}  // namespace QvTest
