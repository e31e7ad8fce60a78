#pragma once
// Gathers the fragments of one update record (type 104 with a group size above 1) until the
// group is whole. Fragments are kept per field id (and slot, for audio) and per sequence; a
// new sequence for a field drops what was gathered for it. A peer cannot make the store
// grow without bound: groups are capped in number, and each in its fragment count.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "multiplayer/datagram.h"

namespace Datagram {

class RecordFragments {
public:
    static constexpr size_t k_maxGroups = 64;
    static constexpr int32_t k_audioField = 400;

    // `audioBySlot`: audio fragments repeat the slot after the field id (the server's relay
    // to clients); a client's own audio fragments carry the field id alone.
    explicit RecordFragments(bool audioBySlot = true) : m_audioBySlot(audioBySlot) {}

    // `data` is a whole datagram whose header parsed as `header`. True when it completed its
    // group: `record` then holds the field id (and slot), then every fragment's bytes.
    bool Add(const uint8_t* data, size_t size, const UDPPacketHeader& header, std::vector<uint8_t>& record);
    size_t GetGroupCount() const { return m_groups.size(); }
    void Clear() { m_groups.clear(); }

private:
    struct Group {
        uint32_t sequence = 0;
        uint16_t size = 0;
        uint64_t age = 0;
        std::map<uint16_t, std::vector<uint8_t>> fragments;
    };
    bool m_audioBySlot;
    std::map<std::pair<int32_t, int32_t>, Group> m_groups;
    uint64_t m_clock = 0;
};

}  // namespace Datagram
