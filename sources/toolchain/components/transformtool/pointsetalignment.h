#pragma once
// The similarity transform (turn, uniform scale, shift) that carries one picked point set onto
// its partner set in the least-squares sense. Pure arithmetic: the transformation tool and its
// benchmark and fuzz target call it.
#include <span>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct PointPair {
    glm::vec3 first{0.0f};
    glm::vec3 second{0.0f};
};

struct PointSetAlignment {
    // False when the pairs fix no transform; the matrix is then the identity and `reason`
    // says why in words for the user.
    bool ok = false;
    glm::mat4 matrix{1.0f};
    std::string reason;
};

// Fewer pairs than this fix no turn.
inline constexpr size_t k_minimumAlignmentPairs = 3;

// Maps every first point onto its second point: translate(second centroid) times the turn
// times scale(l) times translate(-first centroid), where l is the ratio of the two sets' RMS
// spreads about their centroids and the turn comes from the SVD of their cross-covariance. A
// reflection (mirrored picks) is turned into the nearest proper rotation. Refused, never NaN:
// fewer than three pairs, a non-finite point, a set whose points all lie at one place, or sets
// along one line (the turn about that line is not fixed).
PointSetAlignment AlignPointSets(std::span<const PointPair> pairs);
