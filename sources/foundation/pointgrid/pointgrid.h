#pragma once
// Points with two tags each, bucketed in a uniform grid of cubic cells, for "which points lie
// within r of c" once a frame among a million points. Built whole (Build), then queried; the
// owner rebuilds it after its points change. Every buffer keeps its memory across rebuilds and
// queries, so a warm grid allocates nothing. Non-finite points are left out: they lie near
// nothing. Cell coordinates are clamped to +-2^20 cells, so far points share the edge cells
// (slower there, never wrong: each candidate's distance is tested exactly).
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

class PointGrid {
public:
    struct Entry {
        glm::vec3 position{0.0f};
        uint32_t owner = 0;  // the caller's tags, e.g. a stroke and its node
        uint32_t part = 0;
    };

    // Starts a new set of points in cells of the given edge (positive and finite, else 1).
    void Reset(float cell);
    void Add(const glm::vec3& position, uint32_t owner, uint32_t part);
    // Sorts the points into their cells; queries see the points added since Reset.
    void Build();

    float GetCellSize() const { return m_cell; }
    size_t GetSize() const { return m_entries.size(); }

    // Calls visit(entry) for every point strictly nearer than radius to centre, cell by cell
    // (no particular order). A radius that spans more cells than there are points walks the
    // points instead.
    template <typename Visit>
    void ForEachWithin(const glm::vec3& centre, float radius, Visit&& visit) const {
        if (m_entries.empty() || !(radius > 0.0f)) return;
        const float r2 = radius * radius;
        const auto near = [&](const Entry& e) {
            const glm::vec3 d = e.position - centre;
            return d.x * d.x + d.y * d.y + d.z * d.z < r2;
        };
        CellRange range;
        if (!CellsAround(centre, radius, range)) {
            for (const Entry& e : m_entries)
                if (near(e)) visit(e);
            return;
        }
        for (int64_t z = range.low[2]; z <= range.high[2]; ++z)
            for (int64_t y = range.low[1]; y <= range.high[1]; ++y)
                for (int64_t x = range.low[0]; x <= range.high[0]; ++x) {
                    const Slot* slot = Find(Key(x, y, z));
                    if (!slot) continue;
                    for (uint32_t i = slot->begin; i < slot->end; ++i)
                        if (near(m_entries[i])) visit(m_entries[i]);
                }
    }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t begin = 0, end = 0;  // 0, 0 marks an empty slot
    };
    struct CellRange {
        int64_t low[3], high[3];
    };
    static constexpr int64_t k_limit = (int64_t(1) << 20) - 1;
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        return (uint64_t(x + k_limit) << 42) | (uint64_t(y + k_limit) << 21) | uint64_t(z + k_limit);
    }
    int64_t CellOf(float v) const;
    uint64_t KeyOf(const glm::vec3& p) const;
    // False when the query should walk the points (too many cells, or a non-finite centre).
    bool CellsAround(const glm::vec3& centre, float radius, CellRange& range) const;
    const Slot* Find(uint64_t key) const;

    float m_cell = 1.0f;
    std::vector<Entry> m_entries;
    std::vector<uint64_t> m_keys;  // the cell key of each entry, while building
    std::vector<uint32_t> m_order;
    std::vector<Entry> m_sorted;
    std::vector<Slot> m_slots;  // open addressing, a power of two long
};
