/*
 * Groups points by grid cell and indexes the cells in a hash table, so that a radius query looks
 * only at nearby cells. Add just collects entries; Build sorts them by cell key, so that each
 * cell's points form one run, and stores that run's bounds in a slot. Queries get their cell range
 * from CellsAround and each run from Find. Build must follow the last Add, because slots refer to
 * positions in the sorted array.
 */
#include "foundation/pointgrid/pointgrid.h"

#include <algorithm>
#include <cmath>

namespace {

uint64_t Mix(uint64_t key) {
    // A 64-bit finaliser: neighbouring cells land far apart in the table.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return key;
}

}  // namespace

void PointGrid::Reset(float cell) {
    m_cell = cell > 0.0f && std::isfinite(cell) ? cell : 1.0f;
    m_entries.clear();
    m_keys.clear();
    // Empties the slots too, since their runs point into the entries just cleared.
    for (Slot& slot : m_slots) slot = Slot{};
}

void PointGrid::Add(const glm::vec3& position, uint32_t owner, uint32_t part) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
    m_entries.push_back({position, owner, part});
}

int64_t PointGrid::CellOf(float v) const {
    const double c = std::floor(double(v) / double(m_cell));
    // Clamping comes before the cast, as converting a double outside int64_t's range is undefined.
    if (!(c > double(-k_limit))) return -k_limit;  // also NaN
    if (c > double(k_limit)) return k_limit;
    return int64_t(c);
}

uint64_t PointGrid::KeyOf(const glm::vec3& p) const { return Key(CellOf(p.x), CellOf(p.y), CellOf(p.z)); }

void PointGrid::Build() {
    const size_t n = m_entries.size();
    m_keys.resize(n);
    m_order.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_keys[i] = KeyOf(m_entries[i].position);
        m_order[i] = uint32_t(i);
    }
    std::sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) { return m_keys[a] < m_keys[b]; });
    m_sorted.resize(n);
    for (size_t i = 0; i < n; ++i) m_sorted[i] = m_entries[m_order[i]];
    // Table at most half full: twice the number of cells, rounded up to a power of two.
    size_t cells = 0;
    for (size_t i = 0; i < n; ++i)
        if (i == 0 || m_keys[m_order[i]] != m_keys[m_order[i - 1]]) ++cells;
    size_t size = 16;
    while (size < 2 * cells) size *= 2;
    // The table only grows, and its length stays a power of two, which the mask relies on.
    if (m_slots.size() < size) m_slots.resize(size);
    const size_t mask = m_slots.size() - 1;
    for (Slot& slot : m_slots) slot = Slot{};
    for (size_t i = 0; i < n;) {
        const uint64_t key = m_keys[m_order[i]];
        size_t j = i + 1;
        while (j < n && m_keys[m_order[j]] == key) ++j;
        size_t at = size_t(Mix(key)) & mask;
        while (m_slots[at].end != 0) at = (at + 1) & mask;
        m_slots[at] = {key, uint32_t(i), uint32_t(j)};
        i = j;
    }
    m_entries.swap(m_sorted);
}

bool PointGrid::CellsAround(const glm::vec3& centre, float radius, CellRange& range) const {
    double cells = 1.0;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(centre[a]) || !std::isfinite(radius)) return false;
        range.low[a] = CellOf(centre[a] - radius);
        range.high[a] = CellOf(centre[a] + radius);
        // With cell size 1, centre 0.5 and radius 1, each axis covers cells -1..1, so 27 cells are
        // weighed against the number of points.
        cells *= double(range.high[a] - range.low[a] + 1);
    }
    return cells <= double(m_entries.size());
}

const PointGrid::Slot* PointGrid::Find(uint64_t key) const {
    if (m_slots.empty()) return nullptr;
    const size_t mask = m_slots.size() - 1;
    // Ends because Build leaves at least half of the slots empty.
    for (size_t at = size_t(Mix(key)) & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.end == 0) return nullptr;
        if (slot.key == key) return &slot;
    }
}
