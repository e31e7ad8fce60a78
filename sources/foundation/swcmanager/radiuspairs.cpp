/*
 * Finds close pairs by sorting the points instead of keeping a list per cell. A sort by packed
 * cell key and then by coordinates puts the points of a cell side by side and exact copies next to
 * each other. One pass over that order records the copies and where each cell starts; a hash table
 * then leads from a neighbour's key to its range. Comparisons run on positions in the sorted
 * order, and `order` turns them back into the caller's indices.
 */
#include "foundation/swcmanager/radiuspairs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Three coordinates of 21 bits take 63 bits, so a whole cell fits one 64-bit key.
constexpr int k_cellBits = 21;
constexpr int64_t k_maxCell = (int64_t(1) << k_cellBits) - 1;

// The arguments must lie in 0 to k_maxCell, or one coordinate would spill into the next one's
// bits. Cell (1, 2, 0) gives 1 + 2 * 2097152 = 4194305.
uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    return uint64_t(x) | (uint64_t(y) << k_cellBits) | (uint64_t(z) << (2 * k_cellBits));
}

// Cell coordinates past the 21 bits a key holds are clamped: clamping keeps neighbouring cells
// neighbours (or the same cell), so no pair is lost, only compared more often.
int64_t CellOf(double offset, double cell) {
    const double c = std::floor(offset / cell);
    // The upper bound is tested before the cast, since converting a double too large for int64_t
    // is undefined.
    return c >= double(k_maxCell) ? k_maxCell : c > 0.0 ? int64_t(c) : 0;
}

// Open addressing from a cell key to its cell's number.
class CellTable {
public:
    // The size is a power of two, so m_mask can replace a modulo, and at least twice the number of
    // keys: 100 keys get 256 slots. At least half the slots stay empty, which is what ends the
    // probing in Find. The keys are held by reference and must outlive the table.
    explicit CellTable(const std::vector<uint64_t>& keys) : m_keys(keys) {
        size_t size = 16;
        while (size < 2 * keys.size()) size <<= 1;
        m_mask = size - 1;
        m_slots.assign(size, UINT32_MAX);
        for (uint32_t i = 0; i < keys.size(); ++i) {
            size_t slot = Hash(keys[i]);
            while (m_slots[slot] != UINT32_MAX) slot = (slot + 1) & m_mask;
            m_slots[slot] = i;
        }
    }
    // The cell's number, or UINT32_MAX when no point lies in it.
    uint32_t Find(uint64_t key) const {
        for (size_t slot = Hash(key);; slot = (slot + 1) & m_mask) {
            const uint32_t cell = m_slots[slot];
            if (cell == UINT32_MAX || m_keys[cell] == key) return cell;
        }
    }

private:
    size_t Hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & m_mask; }

    const std::vector<uint64_t>& m_keys;
    std::vector<uint32_t> m_slots;
    size_t m_mask = 0;
};

}  // namespace

RadiusPairs FindRadiusPairs(const std::vector<double>& coordinates, size_t count, size_t dimension, double radius) {
    RadiusPairs out;
    out.first.resize(count);
    std::iota(out.first.begin(), out.first.end(), 0u);
    const double cell = std::fabs(radius);
    // Written as a negated comparison so that a NaN radius returns here too.
    if (count < 2 || dimension < 3 || !(cell > 0.0)) return out;
    const double limit = radius * radius;

    // Offsets from the lowest corner are never negative, so cell numbers start at 0.
    double low[3] = {INFINITY, INFINITY, INFINITY};
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 3; ++k) low[k] = std::min(low[k], coordinates[i * dimension + k]);
    std::vector<uint64_t> keyOf(count);
    for (size_t i = 0; i < count; ++i) {
        const double* p = &coordinates[i * dimension];
        keyOf[i] = CellKey(CellOf(p[0] - low[0], cell), CellOf(p[1] - low[1], cell), CellOf(p[2] - low[2], cell));
    }
    // Points in cell order; equal coordinates next to each other, lowest index first.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (keyOf[a] != keyOf[b]) return keyOf[a] < keyOf[b];
        const double* pa = &coordinates[size_t(a) * dimension];
        const double* pb = &coordinates[size_t(b) * dimension];
        for (size_t k = 0; k < dimension; ++k)
            if (pa[k] != pb[k]) return pa[k] < pb[k];
        return a < b;
    });
    // The coordinates in that order, so that a cell's points lie together.
    std::vector<double> sorted(count * dimension);
    std::vector<uint32_t> firstInOrder(count);
    std::vector<uint64_t> cellKeys;
    std::vector<uint32_t> cellStart;
    for (size_t s = 0; s < count; ++s) {
        const uint32_t i = order[s];
        std::copy_n(&coordinates[size_t(i) * dimension], dimension, &sorted[s * dimension]);
        const bool newCell = s == 0 || keyOf[i] != keyOf[order[s - 1]];
        const bool copy = !newCell && std::equal(&sorted[s * dimension], &sorted[s * dimension] + dimension,
                                                 &sorted[(s - 1) * dimension]);
        // Copies chain back to the first of their run: if points 2, 4 and 9 coincide, they sort as
        // 2, 4, 9 and all three get 2.
        firstInOrder[s] = copy ? firstInOrder[s - 1] : i;
        out.first[i] = firstInOrder[s];
        if (newCell) {
            cellKeys.push_back(keyOf[i]);
            cellStart.push_back(uint32_t(s));
        }
    }
    cellStart.push_back(uint32_t(count));
    const CellTable table(cellKeys);

    auto compare = [&](size_t a, size_t b) {
        if (firstInOrder[a] == firstInOrder[b]) return;  // a point and its copy
        const double* pa = &sorted[a * dimension];
        const double* pb = &sorted[b * dimension];
        double sum = 0.0;
        for (size_t k = 0; k < dimension; ++k) sum += (pa[k] - pb[k]) * (pa[k] - pb[k]);
        if (sum <= limit) {
            out.pairs.emplace_back(order[a], order[b]);
            out.distances.push_back(std::sqrt(sum));
        }
    };
    for (size_t c = 0; c + 1 < cellStart.size(); ++c) {
        const size_t begin = cellStart[c], end = cellStart[c + 1];
        for (size_t a = begin; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) compare(a, b);
        const uint64_t key = cellKeys[c];
        const int64_t x = int64_t(key & uint64_t(k_maxCell)), y = int64_t((key >> k_cellBits) & uint64_t(k_maxCell)),
                      z = int64_t(key >> (2 * k_cellBits));
        // The 13 neighbours after this cell in (z, y, x) order.
        for (int dz = 0; dz <= 1; ++dz)
            for (int dy = dz ? -1 : 0; dy <= 1; ++dy)
                for (int dx = (dz || dy) ? -1 : 1; dx <= 1; ++dx) {
                    // The loops give 1 cell in this row, 3 in the next row and 9 in the next
                    // layer; the other 13 neighbours meet this cell when their own turn comes.
                    const int64_t nx = x + dx, ny = y + dy, nz = z + dz;
                    // Without this test a coordinate of -1 or one past k_maxCell would change
                    // other bits of the key and could find a wrong cell. nz needs no lower test
                    // because dz is never negative.
                    if (nx < 0 || ny < 0 || nx > k_maxCell || ny > k_maxCell || nz > k_maxCell) continue;
                    const uint32_t other = table.Find(CellKey(nx, ny, nz));
                    if (other == UINT32_MAX) continue;
                    for (size_t a = begin; a < end; ++a)
                        for (size_t b = cellStart[other]; b < cellStart[other + 1]; ++b) compare(a, b);
                }
    }
    return out;
}
