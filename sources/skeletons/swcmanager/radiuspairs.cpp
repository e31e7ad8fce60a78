#include "skeletons/swcmanager/radiuspairs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int k_cellBits = 21;
constexpr int64_t k_maxCell = (int64_t(1) << k_cellBits) - 1;
constexpr uint32_t k_noGridCell = UINT32_MAX;
// How many cells pass between two stores of the progress counter.
constexpr size_t k_pairProgressStride = 1024;

uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    return uint64_t(x) | (uint64_t(y) << k_cellBits) | (uint64_t(z) << (2 * k_cellBits));
}

// Cell coordinates past the last cell are clamped: clamping keeps neighbouring cells
// neighbours (or the same cell), so no pair is lost, only compared more often.
int64_t CellOf(double offset, double cell, int64_t last) {
    const double c = std::floor(offset / cell);
    return c >= double(last) ? last : c > 0.0 ? int64_t(c) : 0;
}

// The 13 neighbours after a cell in (z, y, x) order: with the cell itself they see every
// pair of neighbouring cells once.
struct CellStep {
    int dx, dy, dz;
};
constexpr CellStep k_ahead[13] = {{1, 0, 0},   {-1, 1, 0},  {0, 1, 0},  {1, 1, 0},  {-1, -1, 1}, {0, -1, 1}, {1, -1, 1},
                              {-1, 0, 1},  {0, 0, 1},   {1, 0, 1},  {-1, 1, 1}, {0, 1, 1},   {1, 1, 1}};

}  // namespace

uint32_t RadiusPairFinder::FindCell(uint64_t key) const {
    const size_t mask = m_slots.size() - 1;
    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    for (size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - m_slotBits));; slot = (slot + 1) & mask) {
        const uint32_t cell = m_slots[slot];
        if (cell == k_noGridCell || m_keys[cell] == key) return cell;
    }
}

void RadiusPairFinder::SortIntoCells(const double* coordinates, size_t count, size_t dimension, double cell) {
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], coordinates[i * dimension + k]);
            high[k] = std::max(high[k], coordinates[i * dimension + k]);
        }
    for (size_t k = 0; k < 3; ++k) {
        const double last = std::floor((high[k] - low[k]) / cell);
        m_size[k] = last >= double(k_maxCell) ? k_maxCell + 1 : int64_t(last) + 1;
    }
    // A flat grid while it has no more than about two cells per point; past that (points in
    // a few clusters far apart, or a tiny radius) only the occupied cells are kept.
    const double cells = double(m_size[0]) * double(m_size[1]) * double(m_size[2]);
    m_dense = cells <= std::max(2.0 * double(count), 64.0);

    m_cellOf.resize(count);
    size_t cellCount = 0;
    if (m_dense) {
        for (size_t i = 0; i < count; ++i) {
            const double* p = &coordinates[i * dimension];
            const int64_t x = CellOf(p[0] - low[0], cell, m_size[0] - 1), y = CellOf(p[1] - low[1], cell, m_size[1] - 1),
                          z = CellOf(p[2] - low[2], cell, m_size[2] - 1);
            m_cellOf[i] = uint32_t(x + m_size[0] * (y + m_size[1] * z));
        }
        cellCount = size_t(cells);
    } else {
        m_slotBits = 4;
        while ((size_t(1) << m_slotBits) < 2 * count) ++m_slotBits;
        m_slots.assign(size_t(1) << m_slotBits, k_noGridCell);
        m_keys.clear();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = 0; i < count; ++i) {
            const double* p = &coordinates[i * dimension];
            const uint64_t key = CellKey(CellOf(p[0] - low[0], cell, k_maxCell), CellOf(p[1] - low[1], cell, k_maxCell),
                                         CellOf(p[2] - low[2], cell, k_maxCell));
            size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - m_slotBits));
            while (m_slots[slot] != k_noGridCell && m_keys[m_slots[slot]] != key) slot = (slot + 1) & mask;
            if (m_slots[slot] == k_noGridCell) {
                m_slots[slot] = uint32_t(m_keys.size());
                m_keys.push_back(key);
            }
            m_cellOf[i] = m_slots[slot];
        }
        cellCount = m_keys.size();
    }

    // Counting sort, stable, so a cell's points stay in index order: counts land two places
    // up, their running sums one place up, and filling moves each start one cell along.
    m_cellStart.assign(cellCount + 2, 0);
    for (size_t i = 0; i < count; ++i) ++m_cellStart[m_cellOf[i] + 2];
    for (size_t c = 2; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
    m_order.resize(count);
    m_sorted.resize(count * dimension);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t s = m_cellStart[m_cellOf[i] + 1]++;
        m_order[s] = uint32_t(i);
        std::copy_n(&coordinates[i * dimension], dimension, &m_sorted[size_t(s) * dimension]);
    }
    m_cellStart.pop_back();  // cell c holds sorted points [start c, start c+1)
}

namespace {

// SquaredDistance distances summed in coordinate order, as a plain loop over the coordinates would.
template <size_t Fixed>
struct SquaredDistance {
    size_t d;
    double operator()(const double* a, const double* b) const {
        double sum = 0.0;
        for (size_t k = 0; k < d; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
        return sum;
    }
};
template <>
struct SquaredDistance<3> {
    size_t d;
    double operator()(const double* a, const double* b) const {
        const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
        return x * x + y * y + z * z;
    }
};

// Appends pairs through a local end and capacity, which the compiler keeps in registers. The
// list starts with room for many pairs per point: unwritten room maps no memory, and growing
// by copies would write the pairs found so far again into fresh memory.
class RadiusPairWriter {
public:
    RadiusPairWriter(decltype(RadiusPairs::pairs)& pairs, size_t points) : m_pairs(pairs) {
        m_pairs.resize(std::max<size_t>({m_pairs.capacity(), 16 * points, 1024}));
        m_data = m_pairs.data();
        m_capacity = m_pairs.size();
    }
    ~RadiusPairWriter() { m_pairs.resize(m_size); }
    void Add(uint32_t a, uint32_t b, double squared) {
        if (m_size == m_capacity) {
            m_pairs.resize(2 * m_capacity);
            m_data = m_pairs.data();
            m_capacity = m_pairs.size();
        }
        m_data[m_size++] = {a, b, std::sqrt(squared)};
    }

private:
    decltype(RadiusPairs::pairs)& m_pairs;
    RadiusPairs::Pair* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

}  // namespace

template <size_t Fixed>
void RadiusPairFinder::PairCells(size_t dimension, double limit, RadiusPairs& out, std::atomic<int64_t>* progress) {
    const size_t d = Fixed ? Fixed : dimension;
    const SquaredDistance<Fixed> squared{d};
    const double* sorted = m_sorted.data();
    const uint32_t* order = m_order.data();
    const uint32_t* start = m_cellStart.data();
    uint32_t* first = out.first.data();
    RadiusPairWriter writer(out.pairs, m_order.size());
    const size_t cellCount = m_cellStart.size() - 1;
    for (size_t c = 0; c < cellCount; ++c) {
        const size_t begin = start[c], end = start[c + 1];
        if (progress && c % k_pairProgressStride == 0) progress->store(int64_t(begin), std::memory_order_relaxed);
        if (begin == end) continue;
        // Within the cell; equal points lie here and are not paired: the later takes the
        // earlier's first index (the earlier's is final by then, cells keep index order).
        for (size_t a = begin; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) {
                const double sum = squared(sorted + a * d, sorted + b * d);
                if (!(sum <= limit)) continue;
                if (sum == 0.0 && std::equal(sorted + a * d, sorted + a * d + d, sorted + b * d)) {
                    if (first[order[b]] == order[b]) first[order[b]] = first[order[a]];
                    continue;
                }
                writer.Add(order[a], order[b], sum);
            }
        int64_t x, y, z;
        if (m_dense) {
            x = int64_t(c) % m_size[0];
            y = (int64_t(c) / m_size[0]) % m_size[1];
            z = int64_t(c) / (m_size[0] * m_size[1]);
        } else {
            const uint64_t key = m_keys[c];
            x = int64_t(key & uint64_t(k_maxCell));
            y = int64_t((key >> k_cellBits) & uint64_t(k_maxCell));
            z = int64_t(key >> (2 * k_cellBits));
        }
        for (const CellStep& s : k_ahead) {
            const int64_t nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
            uint32_t other;
            if (m_dense) {
                if (nx < 0 || ny < 0 || nx >= m_size[0] || ny >= m_size[1] || nz >= m_size[2]) continue;
                other = uint32_t(nx + m_size[0] * (ny + m_size[1] * nz));
            } else {
                if (nx < 0 || ny < 0 || nx > k_maxCell || ny > k_maxCell || nz > k_maxCell) continue;
                other = FindCell(CellKey(nx, ny, nz));
                if (other == k_noGridCell) continue;
            }
            const size_t otherBegin = start[other], otherEnd = start[other + 1];
            for (size_t a = begin; a < end; ++a)
                for (size_t b = otherBegin; b < otherEnd; ++b) {
                    const double sum = squared(sorted + a * d, sorted + b * d);
                    if (sum <= limit) writer.Add(order[a], order[b], sum);
                }
        }
    }
}

void RadiusPairFinder::Find(const double* coordinates, size_t count, size_t dimension, double radius, RadiusPairs& out,
                            std::atomic<int64_t>* progress) {
    out.pairs.clear();
    out.first.resize(count);
    std::iota(out.first.begin(), out.first.end(), 0u);
    const double cell = std::fabs(radius);
    if (count >= 2 && dimension >= 3 && cell > 0.0) {
        SortIntoCells(coordinates, count, dimension, cell);
        const double limit = radius * radius;
        if (dimension == 3)
            PairCells<3>(dimension, limit, out, progress);
        else
            PairCells<0>(dimension, limit, out, progress);
    }
}

RadiusPairs FindRadiusPairs(const std::vector<double>& coordinates, size_t count, size_t dimension, double radius) {
    RadiusPairs out;
    RadiusPairFinder().Find(coordinates.data(), count, dimension, radius, out);
    return out;
}
