#pragma once
// The entries clients add to the room's list sections (whiteboard strokes 512, mask strokes
// 516, and every record kind that appends) between two ticks. Those sections hold only the
// entries of one tick (the server empties them after each), so bounding what a tick takes
// bounds them: one sender (a slot) may add at most k_maxSenderEntries entries and
// k_maxSenderBytes bytes a tick, the whole room k_maxRoomEntries and k_maxRoomBytes, except
// that each sender's first k_sureSenderEntries entries of a tick pass even when others have
// used up the room's share (so a few flooding clients cannot silence the rest). Entries
// beyond are dropped whole, so every list holds whole entries in the order they came.
//
// The kept entries wait here and go into the world state once a tick, one write per
// section: a burst costs a copy of its bytes, not a rewrite of the section (and of every
// section behind it) per entry, which is what kept a flooded server from answering anyone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace StateSync {
class SectionTable;
}

class AppendedEntries {
public:
    // A user drawing or painting adds about one entry a frame (a tick of 20 ms sees one or
    // two); a sender's share still takes the entries of several seconds that arrive late in
    // one burst, and the room's those of every user painting at once.
    static constexpr uint32_t k_maxSenderEntries = 256;
    static constexpr uint64_t k_maxSenderBytes = uint64_t(24) << 10;
    static constexpr uint32_t k_maxRoomEntries = 1024;
    static constexpr uint64_t k_maxRoomBytes = uint64_t(96) << 10;
    static constexpr uint32_t k_sureSenderEntries = 16;
    static constexpr int k_senderCount = 32;
    // The most a tick can take in all.
    static constexpr uint32_t k_maxTickEntries = k_maxRoomEntries + k_senderCount * k_sureSenderEntries;

    struct Use {
        uint32_t entries = 0;
        uint64_t bytes = 0;
    };

    // Keeps one entry of `size` bytes for `section` from slot `sender`; false (nothing kept)
    // when the sender's or the room's share of this tick is used up, or the entry is not one
    // the section's other entries match in size.
    bool Add(int sender, int section, const uint8_t* entry, uint32_t size);
    // Adds the kept entries to their sections and forgets them. False when a section held no
    // list of entries of that size: its entries are dropped and the section stays as it was.
    bool Flush(StateSync::SectionTable& sections);
    // A new tick: every share is whole again. Answers the entries dropped since the last call.
    uint64_t NewTick();

    // What this tick took so far (flushed entries included).
    Use GetSenderUse(int sender) const { return sender >= 0 && sender < k_senderCount ? m_senders[sender] : Use(); }
    Use GetRoomUse() const { return m_room; }
    // Entries kept and not yet flushed.
    size_t GetPendingEntries() const;

private:
    struct Pending {
        uint32_t entrySize = 0;
        uint32_t count = 0;
        std::vector<uint8_t> bytes;
    };

    std::array<Use, k_senderCount> m_senders{};
    Use m_room;
    // By section.
    std::map<int, Pending> m_pending;
    uint64_t m_dropped = 0;
};
