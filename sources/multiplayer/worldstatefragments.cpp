/*
 * Files each datagram under its number and group id until a group holds as many fragments as its
 * size says, then joins them in id order and forgets the group. Both maps are ordered, so begin()
 * is the lowest number, looked at first for eviction, or the lowest group id, whose header is
 * kept. m_bytes must equal the sum of the stored fragment sizes, so whatever removes a fragment
 * has to lower it too.
 */
#include "multiplayer/worldstatefragments.h"

#include <algorithm>
#include <cstring>

#include "kzframework/kzassert.h"

size_t WorldStateFragments::Add(int32_t number, const UDPPacketHeader& header, const uint8_t* data, size_t size,
                                size_t headerEnd, std::vector<uint8_t>& merge) {
    // The test against headerEnd keeps bytes.size() - headerEnd below from wrapping, as long as
    // each call passes the same headerEnd.
    if (header.groupSize < 2 || header.groupID >= header.groupSize || size < headerEnd) return 0;
    auto it = m_groups.find(number);
    if (it != m_groups.end() && it->second.size != header.groupSize) {
        // Another cut of the same state: what came before no longer fits with it.
        Erase(it);
        it = m_groups.end();
    }
    if (it == m_groups.end()) {
        // The oldest numbers give way first.
        while (m_groups.size() >= k_maxNumbers) Erase(m_groups.begin());
        it = m_groups.emplace(number, Group{header.groupSize, {}}).first;
    }
    Group& group = it->second;
    std::vector<uint8_t>& slot = group.fragments[header.groupID];
    // A repeated fragment replaces its earlier copy, whose bytes leave the total first; a new slot
    // subtracts nothing.
    m_bytes -= slot.size();
    slot.clear();
    // The group being filled is skipped, since evicting it would leave group and slot dangling.
    while (m_bytes + size > k_maxBytes) {
        auto oldest = m_groups.begin();
        if (oldest == it) {
            if (std::next(oldest) == m_groups.end()) break;
            oldest = std::next(oldest);
        }
        Erase(oldest);
    }
    if (m_bytes + size > k_maxBytes) {
        Print(LogWarning, "C: A world-state fragment does not fit the fragment store and is dropped");
        group.fragments.erase(header.groupID);
        if (group.fragments.empty()) m_groups.erase(it);
        return 0;
    }
    slot.assign(data, data + size);
    m_bytes += size;
    if (group.fragments.size() != group.size) return 0;

    // With headerEnd 20, fragments of 1200, 1200 and 500 bytes join to 1200 + 1180 + 480 = 2860.
    size_t total = 0;
    for (const auto& [id, bytes] : group.fragments)
        total += id == group.fragments.begin()->first ? bytes.size() : bytes.size() - headerEnd;
    if (total > merge.size()) {
        Print(LogWarning, "C: A world state of %zu bytes does not fit the merge buffer and is dropped", total);
        Erase(it);
        return 0;
    }
    size_t at = 0;
    for (const auto& [id, bytes] : group.fragments) {
        const size_t from = id == group.fragments.begin()->first ? 0 : headerEnd;
        std::memcpy(merge.data() + at, bytes.data() + from, bytes.size() - from);
        at += bytes.size() - from;
    }
    Erase(it);
    return total;
}

void WorldStateFragments::DropBelow(int32_t number) {
    while (!m_groups.empty() && m_groups.begin()->first < number) Erase(m_groups.begin());
}

void WorldStateFragments::Clear() {
    m_groups.clear();
    m_bytes = 0;
}

size_t WorldStateFragments::GetFragmentCount(int32_t number) const {
    const auto it = m_groups.find(number);
    return it == m_groups.end() ? 0 : it->second.fragments.size();
}

void WorldStateFragments::Erase(std::map<int32_t, Group>::iterator it) {
    for (const auto& fragment : it->second.fragments) m_bytes -= fragment.second.size();
    m_groups.erase(it);
}
