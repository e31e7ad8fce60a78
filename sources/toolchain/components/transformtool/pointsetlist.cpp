/*
 * Builds picked pairs by filling the last entry's first and then second point; closing a pair
 * appends a new open entry, which the count of complete pairs leaves out.
 */
#include "toolchain/components/transformtool/pointsetlist.h"

void PointSetList::Clear() {
    m_entries.assign(1, PickedPair());
    m_awaitingSecond = false;
}

bool PointSetList::Pick(const glm::vec3& point) {
    if (CompletePairCount() >= k_maximumPairs) return false;
    PickedPair& open = m_entries.back();
    if (m_awaitingSecond) {
        open.second = point;
        open.hasSecond = true;
        // Appending may move the entries, so `open` must not be used after this.
        m_entries.emplace_back();
    } else {
        open.first = point;
        open.hasFirst = true;
    }
    m_awaitingSecond = !m_awaitingSecond;
    return true;
}

std::vector<PointPair> PointSetList::CompletePairs() const {
    std::vector<PointPair> pairs;
    pairs.reserve(m_entries.size());
    for (const PickedPair& entry : m_entries)
        if (entry.hasFirst && entry.hasSecond) pairs.push_back({entry.first, entry.second});
    return pairs;
}
