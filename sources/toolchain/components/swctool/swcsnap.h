#pragma once
// Where the neurite under the tip lies in a rendered 512 x 512 slice, and how thick it is: the
// brightness-weighted centre (weights v^4, so the brightest pixels lead) and the radius of the
// uniform disc whose second moment matches the rings' median brightness profile around that
// centre. Rows run away from the tip, columns across it. The tables live across calls and are
// cleared, never reallocated, so a frame's analysis allocates nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SnapResult {
    int32_t column = 256;
    int32_t row = 256;
    // In pixels; not finite when no ring has a level (more than half of every ring is black).
    float radius = 5.0f;
};

class SnapAnalysis {
public:
    static constexpr int k_side = 512;
    static constexpr int k_levels = 256;

    SnapAnalysis();
    // `image` holds k_side rows of `stride` bytes (stride >= k_side), one channel.
    SnapResult Analyse(const uint8_t* image, size_t stride);

private:
    // Ring of every offset (dx, dy), both 0..511: int(sqrt(float(dx^2 + dy^2))).
    std::vector<uint16_t> m_ringOf;
    std::vector<uint32_t> m_histograms;  // k_side + 1 rings of k_levels counts
    std::vector<uint32_t> m_ringCounts;
    double m_weightOf[k_levels];  // v^4
};
