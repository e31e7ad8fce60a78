#pragma once
// Gathers the fragments of update records (type 104 with a group size above 1) until a
// group is whole. Fragments are kept per source, per field id (and slot, for audio) and per
// sequence; a new sequence for a field drops what was gathered for it. Peers cannot make
// the store grow without bound: each source holds a few groups and a few megabytes, and
// all sources together a few more; the oldest groups of the largest holder give way first.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "multiplayer/datagram.h"

namespace Datagram {

class RecordFragments {
public:
    // Who sent the fragments (the server's client key; a client has one source, the server).
    using Source = uint64_t;
    // Groups one source may hold at a time.
    static constexpr size_t k_maxGroups = 64;
    // Bytes one source may hold: twice the largest record that fragments can carry.
    static constexpr size_t k_maxSourceBytes = size_t(2) * k_maxGroupSize * k_size;
    // Bytes all sources together may hold.
    static constexpr size_t k_maxBytes = size_t(4) * k_maxSourceBytes;
    static constexpr int32_t k_audioField = 400;

    // `audioBySlot`: audio fragments repeat the slot after the field id (the server's relay
    // to clients); a client's own audio fragments carry the field id alone.
    explicit RecordFragments(bool audioBySlot = true) : m_audioBySlot(audioBySlot) {}

    // `data` is a whole datagram whose header parsed as `header`. True when it completed its
    // group: `record` then holds the field id (and slot), then every fragment's bytes.
    bool Add(const uint8_t* data, size_t size, const UDPPacketHeader& header, std::vector<uint8_t>& record,
             Source source = 0);
    // Forgets what `source` sent.
    void DropSource(Source source);
    void Clear();
    size_t GetGroupCount() const;
    size_t GetStoredBytes() const { return m_bytes; }
    size_t GetSourceBytes(Source source) const;
    size_t GetSourceCount() const { return m_sources.size(); }

private:
    using GroupId = std::pair<int32_t, int32_t>;
    struct Group {
        uint32_t sequence = 0;
        uint16_t size = 0;
        uint64_t age = 0;
        size_t bytes = 0;
        std::map<uint16_t, std::vector<uint8_t>> fragments;
    };
    struct Store {
        std::map<GroupId, Group> groups;
        size_t bytes = 0;
    };
    using SourceIt = std::map<Source, Store>::iterator;
    void EraseGroup(SourceIt source, std::map<GroupId, Group>::iterator group);
    // Drops the oldest group of `source` other than `keep`; false when there is none.
    bool EraseOldest(SourceIt source, const std::optional<GroupId>& keep);

    bool m_audioBySlot;
    std::map<Source, Store> m_sources;
    size_t m_bytes = 0;
    uint64_t m_clock = 0;
};

}  // namespace Datagram
