/*
 * Rebuilds update records that were split over several datagrams. Each accepted fragment is filed
 * under its sender and field, and the call that brings the last missing one hands out the joined
 * record and forgets the group. Byte totals are kept per group, per source and for the whole
 * store, and must change together, since eviction relies on them. The shares are enforced after a
 * fragment is stored, so totals can briefly exceed them.
 */
#include "multiplayer/recordfragments.h"

#include <algorithm>
#include <cstring>

namespace Datagram {

// Both totals are lowered while the iterator is still valid. Removing the last group also removes
// its source, so callers must not use `source` or references into it afterwards.
void RecordFragments::EraseGroup(SourceIt source, std::map<GroupId, Group>::iterator group) {
    source->second.bytes -= group->second.bytes;
    m_bytes -= group->second.bytes;
    source->second.groups.erase(group);
    if (source->second.groups.empty()) m_sources.erase(source);
}

// Age is the clock value of a group's latest fragment, so the group longest without one goes. An
// empty `keep` matches no id and spares nothing.
bool RecordFragments::EraseOldest(SourceIt source, const std::optional<GroupId>& keep) {
    auto& groups = source->second.groups;
    auto oldest = groups.end();
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (it->first != keep && (oldest == groups.end() || it->second.age < oldest->second.age)) oldest = it;
    if (oldest == groups.end()) return false;
    EraseGroup(source, oldest);
    return true;
}

bool RecordFragments::Add(const uint8_t* data, size_t size, const UDPPacketHeader& header, std::vector<uint8_t>& record,
                          Source from) {
    // Rejected before the source is looked up, so a bad datagram leaves no empty entry behind.
    if (size < k_prefixSize + 4 || header.groupSize < 2 || header.groupID >= header.groupSize) return false;
    int32_t field = 0, key = 0;
    std::memcpy(&field, data + k_prefixSize, 4);
    size_t start = k_prefixSize + 4;
    if (field == k_audioField && m_audioBySlot) {
        if (size < start + 4) return false;
        std::memcpy(&key, data + start, 4);
        start += 4;
    }
    const GroupId id{field, key};
    SourceIt source = m_sources.try_emplace(from).first;
    auto& groups = source->second.groups;
    auto found = groups.find(id);
    if (found == groups.end() && groups.size() >= k_maxGroups) EraseOldest(source, id);
    Group& group = groups[id];
    // One field gathers one sequence at a time: a different sequence or group size starts it over.
    if (found == groups.end() || group.sequence != header.sequence || group.size != header.groupSize) {
        source->second.bytes -= group.bytes;
        m_bytes -= group.bytes;
        group.bytes = 0;
        group.fragments.clear();
        group.sequence = header.sequence;
        group.size = header.groupSize;
    }
    group.age = ++m_clock;
    std::vector<uint8_t>& fragment = group.fragments[header.groupID];
    const size_t added = size - start;
    // A repeated fragment replaces its earlier copy and counts once: 100 bytes resent as 80 lower
    // each total by 20.
    group.bytes = group.bytes - fragment.size() + added;
    source->second.bytes = source->second.bytes - fragment.size() + added;
    m_bytes = m_bytes - fragment.size() + added;
    fragment.assign(data + start, data + size);
    // Indices are below the group size and unique in the map, so an equal count means none is
    // missing.
    if (group.fragments.size() == group.size) {
        record.assign(data + k_prefixSize, data + start);
        for (const auto& piece : group.fragments) record.insert(record.end(), piece.second.begin(), piece.second.end());
        EraseGroup(source, groups.find(id));
        return true;
    }
    // Over this source's share: its own oldest groups give way.
    while (source->second.bytes > k_maxSourceBytes)
        if (!EraseOldest(source, id)) {
            EraseGroup(source, groups.find(id));
            return false;
        }
    // Over the whole store's: the oldest groups of the source holding most besides this
    // group give way.
    while (m_bytes > k_maxBytes) {
        SourceIt victim = m_sources.end();
        size_t most = 0;
        for (SourceIt it = m_sources.begin(); it != m_sources.end(); ++it) {
            // The current group's bytes don't count, so its own source is chosen only for its
            // other groups.
            const size_t spare = it->second.bytes - (it == source ? group.bytes : 0);
            if (spare > most) {
                most = spare;
                victim = it;
            }
        }
        if (victim == m_sources.end() || !EraseOldest(victim, victim == source ? std::optional<GroupId>(id) : std::nullopt))
            break;
    }
    return false;
}

void RecordFragments::DropSource(Source source) {
    const auto it = m_sources.find(source);
    if (it == m_sources.end()) return;
    m_bytes -= it->second.bytes;
    m_sources.erase(it);
}

void RecordFragments::Clear() {
    m_sources.clear();
    m_bytes = 0;
}

size_t RecordFragments::GetGroupCount() const {
    size_t count = 0;
    for (const auto& source : m_sources) count += source.second.groups.size();
    return count;
}

size_t RecordFragments::GetSourceBytes(Source source) const {
    const auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.bytes;
}

}  // namespace Datagram
