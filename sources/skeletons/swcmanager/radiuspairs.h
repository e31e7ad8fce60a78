#pragma once
// Every pair of points lying within a radius of each other (Euclidean over all coordinates,
// the radius inclusive), found through a grid of cells one radius wide over the first three
// coordinates: a point's partners lie in its own cell or the 26 around it, so each cell is
// compared with itself and its 13 neighbours "ahead" and every pair is seen once. Points are
// sorted into their cells by counting; the grid is a flat array when the points fill their
// bounding box and a hash of the occupied cells when they do not, so the cost follows the
// number of points and pairs however the points cluster.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Sizing a list of these leaves the new elements unwritten (they are written before they are
// read), so room reserved for pairs costs no memory until pairs are found.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnwrittenAllocator<U>;
    };
    UnwrittenAllocator() = default;
    template <class U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct RadiusPairs {
    struct Pair {
        uint32_t a, b;
        double distance;
    };
    // Pairs with a != b, each unordered pair once, with their distance.
    std::vector<Pair, UnwrittenAllocator<Pair>> pairs;
    // For every point, the lowest index of a point with exactly its coordinates.
    std::vector<uint32_t> first;
};

// Keeps its working arrays (and fills the caller's results in place) between searches, so
// that searching again over a similar number of points allocates nothing new.
class RadiusPairFinder {
public:
    // `coordinates` holds `count` points of `dimension` (>= 3) finite values each. Points
    // with equal coordinates are not paired with each other; every pair involving a copy is
    // listed. A radius that is 0 or NaN pairs nothing; a negative one acts as its size.
    // `progress`, when given, climbs towards `count` as the points' cells are done (the
    // caller marks the end, once it has used the pairs).
    void Find(const double* coordinates, size_t count, size_t dimension, double radius, RadiusPairs& out,
              std::atomic<int64_t>* progress = nullptr);

private:
    void SortIntoCells(const double* coordinates, size_t count, size_t dimension, double cell);
    template <size_t Fixed>
    void PairCells(size_t dimension, double limit, RadiusPairs& out, std::atomic<int64_t>* progress);
    uint32_t FindCell(uint64_t key) const;

    bool m_dense = true;
    int64_t m_size[3] = {0, 0, 0};     // cells along each axis
    std::vector<uint32_t> m_cellOf;     // each point's cell
    std::vector<uint32_t> m_cellStart;  // where each cell's points begin in the sorted order
    std::vector<uint32_t> m_order;      // point indices in cell order
    std::vector<double> m_sorted;       // their coordinates in that order
    std::vector<uint64_t> m_keys;       // sparse grids: each occupied cell's key
    std::vector<uint32_t> m_slots;      // sparse grids: open addressing from key to cell
    int m_slotBits = 0;
};

// A one-off search (tests and callers that search once).
RadiusPairs FindRadiusPairs(const std::vector<double>& coordinates, size_t count, size_t dimension, double radius);
