#include "multiplayer/recordfragments.h"

#include <algorithm>
#include <cstring>

namespace Datagram {

bool RecordFragments::Add(const uint8_t* data, size_t size, const UDPPacketHeader& header, std::vector<uint8_t>& record) {
    if (size < k_prefixSize + 4 || header.groupSize < 2 || header.groupID >= header.groupSize) return false;
    int32_t field = 0, key = 0;
    std::memcpy(&field, data + k_prefixSize, 4);
    size_t start = k_prefixSize + 4;
    if (field == k_audioField && m_audioBySlot) {
        if (size < start + 4) return false;
        std::memcpy(&key, data + start, 4);
        start += 4;
    }
    const std::pair<int32_t, int32_t> id{field, key};
    auto found = m_groups.find(id);
    if (found == m_groups.end() && m_groups.size() >= k_maxGroups) {
        // The group that waited longest gives way.
        m_groups.erase(std::min_element(m_groups.begin(), m_groups.end(), [](const auto& a, const auto& b) {
            return a.second.age < b.second.age;
        }));
    }
    Group& group = m_groups[id];
    if (found == m_groups.end() || group.sequence != header.sequence || group.size != header.groupSize) {
        group.fragments.clear();
        group.sequence = header.sequence;
        group.size = header.groupSize;
    }
    group.age = ++m_clock;
    group.fragments[header.groupID].assign(data + start, data + size);
    if (group.fragments.size() != group.size) return false;
    record.assign(data + k_prefixSize, data + start);
    for (const auto& fragment : group.fragments) record.insert(record.end(), fragment.second.begin(), fragment.second.end());
    m_groups.erase(id);
    return true;
}

}  // namespace Datagram
