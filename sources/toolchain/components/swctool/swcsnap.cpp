#include "toolchain/components/swctool/swcsnap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Rings past the last (the slice's corners) share one bucket that the profile never reads, so
// that the counting loop has no branch.
SnapAnalysis::SnapAnalysis()
    : m_ringOf(size_t(k_side) * k_side), m_histograms(size_t(k_side + 1) * k_levels), m_ringCounts(k_side + 1) {
    for (int dy = 0; dy < k_side; ++dy)
        for (int dx = 0; dx < k_side; ++dx) {
            const int ring = int(std::sqrt(float(dx * dx + dy * dy)));
            m_ringOf[size_t(dy) * k_side + size_t(dx)] = uint16_t(std::min(ring, k_side));
        }
    for (int v = 0; v < k_levels; ++v) {
        const double d = double(v);
        m_weightOf[size_t(v)] = (d * d) * (d * d);
    }
}

SnapResult SnapAnalysis::Analyse(const uint8_t* image, size_t stride) {
    SnapResult result;
    if (!image || stride < size_t(k_side)) return result;
    // Centre: weights v^4 in double precision.
    double sum = 0.0, sumColumn = 0.0, sumRow = 0.0;
    for (int row = 0; row < k_side; ++row) {
        const uint8_t* line = image + size_t(row) * stride;
        double rowSum = 0.0, rowColumns = 0.0;
        for (int column = 0; column < k_side; ++column) {
            const double w = m_weightOf[line[column]];
            rowSum += w;
            rowColumns += w * double(column);
        }
        sum += rowSum;
        sumColumn += rowColumns;
        sumRow += rowSum * double(row);
    }
    if (sum == 0.0) return result;  // black: the patch centre and 5 px
    const int cx = int(sumColumn / sum), cy = int(sumRow / sum);
    result.column = cx;
    result.row = cy;

    // Rings: a histogram of the values of each ring around the centre.
    std::fill(m_histograms.begin(), m_histograms.end(), 0u);
    std::fill(m_ringCounts.begin(), m_ringCounts.end(), 0u);
    for (int row = 0; row < k_side; ++row) {
        const uint8_t* line = image + size_t(row) * stride;
        const uint16_t* rings = &m_ringOf[size_t(std::abs(row - cy)) * k_side];
        uint32_t* counts = m_ringCounts.data();
        uint32_t* histograms = m_histograms.data();
        for (int column = 0; column < cx; ++column) {
            const uint32_t ring = rings[cx - column];
            ++counts[ring];
            ++histograms[size_t(ring) * k_levels + line[column]];
        }
        for (int column = cx; column < k_side; ++column) {
            const uint32_t ring = rings[column - cx];
            ++counts[ring];
            ++histograms[size_t(ring) * k_levels + line[column]];
        }
    }
    double weights[k_side] = {};
    double total = 0.0;
    for (int i = 1; i < k_side; ++i) {
        const uint32_t n = m_ringCounts[size_t(i)];
        if (n / uint32_t(i) < 2) continue;
        const uint32_t* histogram = &m_histograms[size_t(i) * k_levels];
        // The level: the first value from 2 to 254 at which the values 1..k pass half the
        // ring (black pixels count in the ring but never in the sum).
        uint32_t running = histogram[1];
        int level = 0;
        for (int k = 2; k <= 254; ++k) {
            running += histogram[k];
            if (running > n / 2) {
                level = k;
                break;
            }
        }
        const double m = double(level);
        weights[i] = (m * m) * (m * m);
        total += double(i) * weights[i];
    }
    // The radius of the uniform disc with the same second moment; 0/0 leaves it not finite.
    float moment = 0.0f;
    for (int i = 1; i < k_side; ++i) {
        const float fi = float(i);
        moment += fi * fi * fi * float(weights[i] / total);
    }
    result.radius = std::sqrt(2.0f * moment);
    return result;
}
