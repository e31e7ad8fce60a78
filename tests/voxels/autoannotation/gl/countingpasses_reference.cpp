/*
 * Builds synthetic volumes of balls and computes, by direct loops over voxels, the smoothed image
 * and the distance to the background that a filter's output can be checked against. The balls and
 * the distance reference both go through DistanceFieldFilter::EncodeDistance, so their bytes
 * follow the filter's own scale. The convolution instead reads 16-bit samples and takes its
 * offsets and weights from a small tap table. No state is kept between calls, so they can come in
 * any order.
 */
#include "countingpasses_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <glm/vector_relational.hpp>

#include "volume/filters/distancefieldfilter.h"

namespace CountingPassesReference {

namespace {

// The x coordinate serves directly as a byte offset, so this fits only rasters of one byte per
// voxel, and p must lie inside.
uint8_t At(const Raster& r, const glm::ivec3& p) { return r.GetScanLinePtr(p.y, p.z)[p.x]; }
void Set(Raster& r, const glm::ivec3& p, uint8_t v) { r.GetScanLinePtr(p.y, p.z)[p.x] = v; }

// The convolution's taps on one axis, as the program lays them out.
int Taps(int size, int offsets[5], float weights[5]) {
    const int radius = size / 2;
    // Sizes 0 and 1 end here, which also keeps the division by `half` below from dividing by zero.
    if (radius <= 0) {
        offsets[0] = 0;
        weights[0] = 1.0f;
        return 1;
    }
    // The count is odd, so one tap sits on the voxel itself. Size 9 has radius 4 and five taps at
    // -4, -2, 0, 2 and 4, with weights of about 0.135, 0.607, 1, 0.607 and 0.135.
    const int count = std::min(2 * radius + 1, 5);
    const int half = count / 2;
    for (int i = 0; i < count; ++i) {
        const float t = float(i - half) / float(half);
        // std::round takes halves away from zero, which keeps the taps symmetric: radius 3 gives
        // -1.5 and 1.5, so -2 and 2.
        offsets[i] = int(std::round(t * float(radius)));
        weights[i] = std::exp(-2.0f * t * t);
    }
    return count;
}

}  // namespace

Raster Balls(const glm::ivec3& size, uint32_t seed, std::vector<glm::vec3>* centres) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Raster r = Raster::ConstructEmpty(Raster::R8, size);
    // A side of 64 gives 65 balls; sides of 4 and 8 divide to 0 and are raised to one ball.
    const int count = std::max(1, size.x * size.y * size.z / 4000);
    for (int i = 0; i < count; ++i) {
        const glm::vec3 c = glm::vec3(unit(random), unit(random), unit(random)) * glm::vec3(size - 1);
        // Radii run from 1.5 to 7.5 voxels, and small volumes lower the upper end: with 4 voxels
        // in x it is about 2.8. DistanceField's search window relies on this limit.
        const float radius = 1.5f + unit(random) * std::min(6.0f, float(size.x) / 3.0f);
        if (centres) centres->push_back(c);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const float depth = radius - glm::length(glm::vec3(x, y, z) - c);
                    if (depth > 0.0f)
                        Set(r, {x, y, z}, uint8_t(std::max<int>(At(r, {x, y, z}), DistanceFieldFilter::EncodeDistance(depth + 0.5f))));
                }
    }
    return r;
}

Raster Convolution(const Raster& input, const glm::ivec3& regionMin, const glm::ivec3& region, int kernel) {
    const glm::ivec3 inputSize = input.GetSize();
    Raster expected = Raster::ConstructEmpty(Raster::R8, region);
    int offsets[5];
    float weights[5];
    const int n = Taps(kernel, offsets, weights);
    for (int z = 0; z < region.z; ++z)
        for (int y = 0; y < region.y; ++y)
            for (int x = 0; x < region.x; ++x) {
                double sum = 0.0, weight = 0.0;
                for (int k = 0; k < n; ++k)
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i) {
                            // Clamping repeats the edge voxel, so the region and its taps may
                            // reach past the input.
                            const glm::ivec3 p = glm::clamp(regionMin + glm::ivec3(x, y, z) +
                                                                glm::ivec3(offsets[i], offsets[j], offsets[k]),
                                                            glm::ivec3(0), inputSize - 1);
                            uint16_t v;
                            // The sample is copied as two bytes, which needs no alignment of the
                            // row pointer.
                            std::memcpy(&v, input.GetScanLinePtr(p.y, p.z) + 2 * p.x, 2);
                            const double w = double(weights[i]) * weights[j] * weights[k];
                            sum += w * v / 65535.0;
                            weight += w;
                        }
                // Dividing by the summed weights keeps a flat input flat: 65535 throughout gives
                // 255.
                Set(expected, {x, y, z}, uint8_t(std::lround(sum / weight * 255.0)));
            }
    return expected;
}

Raster DistanceField(const Raster& thresholded, float threshold, bool anyBackground) {
    const glm::ivec3 region = thresholded.GetSize();
    // Balls are at most 8 voxels deep: the nearest background lies within 12 voxels on each
    // axis. The window's offsets nearest first: the first background voxel found is the nearest.
    constexpr int k_window = 12;
    std::vector<glm::ivec4> offsets;  // x, y, z and the squared length
    for (int k = -k_window; k <= k_window; ++k)
        for (int j = -k_window; j <= k_window; ++j)
            for (int i = -k_window; i <= k_window; ++i)
                offsets.emplace_back(i, j, k, i * i + j * j + k * k);
    // Offsets of equal length give the same distance, so their order among themselves does not
    // affect the result.
    std::stable_sort(offsets.begin(), offsets.end(),
                     [](const glm::ivec4& a, const glm::ivec4& b) { return a.w < b.w; });
    Raster expected = Raster::ConstructEmpty(Raster::R8, region);
    for (int z = 0; z < region.z; ++z)
        for (int y = 0; y < region.y; ++y)
            for (int x = 0; x < region.x; ++x) {
                const glm::ivec3 p(x, y, z);
                float nearest = 1e30f;
                for (const glm::ivec4& offset : offsets) {
                    const glm::ivec3 q = p + glm::ivec3(offset);
                    // Voxels outside the region are skipped, so its faces do not count as
                    // background.
                    if (glm::any(glm::lessThan(q, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(q, region)))
                        continue;
                    // With a threshold of 0.3 the cut is 76.5: a value of 76 is background and 77
                    // is object.
                    if (At(thresholded, q) < 255 * threshold) {
                        nearest = std::sqrt(float(offset.w));
                        break;
                    }
                }
                Set(expected, p, uint8_t(anyBackground ? DistanceFieldFilter::EncodeDistance(nearest) : 255));
            }
    return expected;
}

}  // namespace CountingPassesReference
