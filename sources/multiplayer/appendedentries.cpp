/*
 * Collects list entries from senders during a tick and hands them to the section table in one
 * batch per section. Add enforces the limits per sender and per room, Flush empties the batches,
 * and NewTick resets the limits and reports the drops.
 */
#include "multiplayer/appendedentries.h"

#include "kzframework/kzassert.h"
#include "statesync/sectiontable.h"

bool AppendedEntries::Add(int sender, int section, const uint8_t* entry, uint32_t size) {
    const bool valid =
        sender >= 0 && sender < k_senderCount && section >= 0 && section < StateSync::k_sectionCount && entry && size > 0;
    const Use* own = valid ? &m_senders[sender] : nullptr;
    // A sender's first k_sureSenderEntries entries skip the room limits, so a full room cannot
    // shut out a quiet sender; they still count towards the room.
    const bool fits = own && own->entries < k_maxSenderEntries && own->bytes + size <= k_maxSenderBytes &&
                      (own->entries < k_sureSenderEntries ||
                       (m_room.entries < k_maxRoomEntries && m_room.bytes + size <= k_maxRoomBytes));
    Pending* pending = nullptr;
    if (fits) {
        pending = &m_pending[section];
        // The first entry of a batch sets its size: after one of 12 bytes, one of 16 is dropped.
        if (pending->count == 0) pending->entrySize = size;
    }
    if (!pending || pending->entrySize != size) {
        ++m_dropped;
        return false;
    }
    pending->bytes.insert(pending->bytes.end(), entry, entry + size);
    ++pending->count;
    for (Use* use : {&m_senders[sender], &m_room}) {
        ++use->entries;
        use->bytes += size;
    }
    return true;
}

bool AppendedEntries::Flush(StateSync::SectionTable& sections) {
    bool all = true;
    for (auto& [section, pending] : m_pending) {
        if (pending.count == 0) continue;
        if (!sections.AppendEntries(section, pending.bytes.data(), pending.count, pending.entrySize)) {
            Print(LogWarning, "S: Section %d holds no list of %u-byte entries: %u entries dropped", section,
                  pending.entrySize, pending.count);
            m_dropped += pending.count;
            all = false;
        }
        // The buffer stays for the next tick.
        pending.bytes.clear();
        pending.count = 0;
    }
    return all;
}

// Pending entries are left alone. Drops from a Flush after this call count towards the next
// result.
uint64_t AppendedEntries::NewTick() {
    m_senders.fill(Use());
    m_room = Use();
    const uint64_t dropped = m_dropped;
    m_dropped = 0;
    return dropped;
}

size_t AppendedEntries::GetPendingEntries() const {
    size_t count = 0;
    for (const auto& entry : m_pending) count += entry.second.count;
    return count;
}
