#pragma once
// Gathers the fragments of world states (type 103 with a group size above 1) per world-state
// number until a group is whole, then joins them into the caller's merge buffer: the
// fragment with the lowest group id whole, then every other one from `headerEnd` on. The
// server is outside input, so the store is bounded: a few numbers at a time, a cap on the
// bytes held, and a group whose join would not fit the merge buffer is dropped.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "multiplayer/datagram.h"

class WorldStateFragments {
public:
    static constexpr size_t k_maxNumbers = 33;
    static constexpr size_t k_maxBytes = size_t(16) << 20;

    // Stores a copy of the datagram. Returns the joined size in `merge` once the group of
    // `number` is complete (and forgets the group), else 0.
    size_t Add(int32_t number, const UDPPacketHeader& header, const uint8_t* data, size_t size, size_t headerEnd,
               std::vector<uint8_t>& merge);
    // Forgets the groups of numbers below `number`.
    void DropBelow(int32_t number);
    void Clear();
    size_t GetGroupCount() const { return m_groups.size(); }
    size_t GetStoredBytes() const { return m_bytes; }
    size_t GetFragmentCount(int32_t number) const;

private:
    struct Group {
        uint16_t size = 0;
        std::map<uint16_t, std::vector<uint8_t>> fragments;
    };
    void Erase(std::map<int32_t, Group>::iterator it);

    std::map<int32_t, Group> m_groups;
    size_t m_bytes = 0;
};
