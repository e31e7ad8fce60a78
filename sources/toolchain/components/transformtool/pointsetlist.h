#pragma once
// The picked point pairs of point-set alignment, shared by both hands' tools: complete pairs,
// then the open entry being built. Whether a point was picked is a flag of its own, so a point
// picked exactly at the project's local origin counts.
#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

#include "toolchain/components/transformtool/pointsetalignment.h"

struct PickedPair {
    glm::vec3 first{0.0f};
    glm::vec3 second{0.0f};
    bool hasFirst = false;
    bool hasSecond = false;
};

class PointSetList {
public:
    // At most this many complete pairs; picks beyond are ignored.
    static constexpr size_t k_maximumPairs = 99;
    // Confirming needs this many complete pairs.
    static constexpr size_t k_minimumPairs = 4;

    // One empty open entry; the next pick is a first point.
    void Clear();
    // Stores the point as the open entry's first or second point; a second point closes the
    // pair. False (nothing stored) when the list is full.
    bool Pick(const glm::vec3& point);
    bool IsAwaitingSecondPoint() const { return m_awaitingSecond; }
    size_t CompletePairCount() const { return m_entries.size() - 1; }
    bool HasEnoughPairs() const { return CompletePairCount() >= k_minimumPairs; }
    // The entries with the open one last (for drawing and dragging).
    std::vector<PickedPair>& Entries() { return m_entries; }
    const std::vector<PickedPair>& Entries() const { return m_entries; }
    // The complete pairs only: a half-picked open entry never counts.
    std::vector<PointPair> CompletePairs() const;

private:
    std::vector<PickedPair> m_entries = std::vector<PickedPair>(1);
    bool m_awaitingSecond = false;
};
