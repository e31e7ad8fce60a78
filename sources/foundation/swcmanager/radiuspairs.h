#pragma once
// Every pair of points lying within a radius of each other (Euclidean over all coordinates,
// the radius inclusive), found through a hash grid of cells one radius wide over the first
// three coordinates: a point's partners lie in its own cell or the 26 around it, so each cell
// is compared with itself and its 13 neighbours "ahead" and every pair is seen once. Flat
// arrays only; the cost follows the number of pairs, however the points cluster.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RadiusPairs {
    // Pairs (a, b) with a != b, each unordered pair once, and each pair's distance.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<double> distances;
    // For every point, the lowest index of a point with exactly its coordinates.
    std::vector<uint32_t> first;
};

// `coordinates` holds `count` points of `dimension` (>= 3) finite values each. Points with
// equal coordinates are not paired with each other; every pair involving a copy is listed.
// A radius that is 0 or NaN pairs nothing; a negative one acts as its size.
RadiusPairs FindRadiusPairs(const std::vector<double>& coordinates, size_t count, size_t dimension, double radius);
