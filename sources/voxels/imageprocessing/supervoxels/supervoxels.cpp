/*
 * Splits the foreground of a volume into at most 255 clusters of voxels that are close in both
 * intensity and position. Slic3D checks its input, has ReadIntensities flatten the image into one
 * float per voxel, and places one seed in each grid cell that holds foreground. It then alternates
 * between assigning voxels to centres and moving the centres to their members' means, and finally
 * writes compact byte labels. The intensity, mask, label and distance arrays share one linear
 * order, x fastest and z slowest, so an index made for one is valid in the others.
 */
#include "voxels/imageprocessing/supervoxels/supervoxels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>
#include <limits>
#include <vector>

namespace {

// Labels are stored in one byte and 0 is kept for the background, which leaves 1..255.
constexpr int k_maxLabels = 255;
constexpr int k_iterations = 10;

struct Centre {
    double x = 0, y = 0, z = 0, value = 0;
};

// Fills out with the channel mean of each voxel and answers false for a sample layout it cannot
// read. The sample width is derived from the voxel size: 6 bytes in 3 channels are 2-byte samples,
// while 12 bytes in 4 channels would be 3-byte samples and are refused.
bool ReadIntensities(const Raster& image, int channels, bool floats, std::vector<float>& out) {
    const glm::ivec3 size = image.GetSize();
    const size_t voxelBytes = image.GetBytesPerVoxel();
    if (channels < 1 || voxelBytes == 0 || voxelBytes % size_t(channels) != 0) return false;
    const size_t n = voxelBytes / size_t(channels);
    if (n != 1 && n != 2 && n != 4) return false;
    // Integers are divided by their largest value, 255 for one byte and 65535 for two; floats keep
    // their own range.
    const double scale = floats ? 1.0 : 1.0 / (std::pow(2.0, 8.0 * double(n)) - 1.0);
    out.resize(size_t(size.x) * size_t(size.y) * size_t(size.z));
    size_t i = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* row = image.GetScanLinePtr(y, z);
            for (int x = 0; x < size.x; ++x, ++i) {
                double sum = 0.0;
                for (int j = 0; j < channels; ++j) {
                    const unsigned char* s = row + size_t(x) * voxelBytes + size_t(j) * n;
                    if (n == 1) {
                        sum += s[0];
                    } else if (n == 2) {
                        uint16_t w;
                        // Copying the bytes avoids reading through a pointer that may not be
                        // aligned for the wider type.
                        std::memcpy(&w, s, 2);
                        sum += w;
                    } else if (floats) {
                        float f;
                        std::memcpy(&f, s, 4);
                        // A NaN or infinity counts as 0 but its channel still counts in the mean,
                        // so NaN and 1.0 give 0.5. One NaN let through would spoil the mean of its
                        // whole cluster.
                        sum += std::isfinite(f) ? f : 0.0f;
                    } else {
                        uint32_t w;
                        std::memcpy(&w, s, 4);
                        sum += w;
                    }
                }
                out[i] = float(sum / channels * scale);
            }
        }
    return true;
}

}  // namespace

Raster Slic3D(const Raster& image, const Raster& foreground, int channels, const glm::vec3& voxelSize,
              float compactness, int segments, SupervoxelStats* stats, const std::atomic<bool>* stop) {
    const glm::ivec3 size = image.GetSize();
    if (!image.Valid() || !foreground.Valid() || foreground.GetSize() != size || foreground.GetBytesPerVoxel() != 1 ||
        size.x <= 0 || size.y <= 0 || size.z <= 0 || segments < 1 || !std::isfinite(compactness) ||
        !(compactness > 0.0f))
        return Raster();
    // Scaled so that the coarsest axis is 1: voxels of 1 x 1 x 4 become 0.25 x 0.25 x 1. A zero,
    // negative or non-finite size falls back to cubic voxels.
    const glm::dvec3 spacing = glm::all(glm::greaterThan(voxelSize, glm::vec3(0.0f))) &&
                                       std::isfinite(voxelSize.x + voxelSize.y + voxelSize.z)
                                   ? glm::dvec3(voxelSize) / double(std::max({voxelSize.x, voxelSize.y, voxelSize.z}))
                                   : glm::dvec3(1.0);
    const bool floats = image.GetDataType() == Raster::RF || image.GetDataType() == Raster::RGF ||
                        image.GetDataType() == Raster::RGBF || image.GetDataType() == Raster::RGBAF;
    std::vector<float> value;
    if (!ReadIntensities(image, channels, floats, value)) return Raster();
    const size_t count = value.size();
    std::vector<uint8_t> inside(count);
    size_t foregroundCount = 0;
    for (int z = 0, i = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* row = foreground.GetScanLinePtr(y, z);
            // The inner assignment stores 0 or 1 in the mask, and the same value is added to the
            // count.
            for (int x = 0; x < size.x; ++x, ++i) foregroundCount += (inside[size_t(i)] = row[x] != 0);
        }
    if (foregroundCount == 0) return Raster();

    // The grid step in physical units from the wanted count over the foreground's volume;
    // cells the foreground only grazes still get a seed, so the step widens until the seeds
    // are about as many as wanted.
    const int wanted = std::min(segments, k_maxLabels);
    const double physicalVolume = double(foregroundCount) * spacing.x * spacing.y * spacing.z;
    // For example, 8000 cubic foreground voxels and 8 wanted segments give the cube root of 1000,
    // a step of 10. The floor of 1 is the edge of the coarsest axis.
    double step = std::max(1.0, std::cbrt(physicalVolume / wanted));
    auto index = [&](int x, int y, int z) { return (size_t(z) * size_t(size.y) + size_t(y)) * size_t(size.x) + size_t(x); };
    glm::ivec3 cell(1);
    std::vector<Centre> centres;
    for (int attempt = 0; attempt < 32; ++attempt) {
        // A step of 4 with spacing 0.25 x 0.25 x 1 gives cells of 16 x 16 x 4 voxels. The minimum
        // of 1 keeps the loops below advancing.
        cell = glm::max(glm::ivec3(1), glm::ivec3(glm::round(glm::dvec3(step) / spacing)));
        centres.clear();
        // One seed per grid cell that holds foreground: its foreground voxel nearest the cell's centre.
        for (int cz = 0; cz < size.z; cz += cell.z)
            for (int cy = 0; cy < size.y; cy += cell.y)
                for (int cx = 0; cx < size.x; cx += cell.x) {
                    // Twice the cell's centre, to match the doubled voxel centres 2x + 1 below.
                    // For a cell over x 0..3 this is 4; voxels 1 and 2 lie at 3 and 5, equally
                    // near, and the strict comparison keeps the first one scanned.
                    const glm::dvec3 mid(std::min(cx + cell.x, size.x) + cx, std::min(cy + cell.y, size.y) + cy,
                                         std::min(cz + cell.z, size.z) + cz);
                    double best = std::numeric_limits<double>::max();
                    Centre c;
                    for (int z = cz; z < std::min(cz + cell.z, size.z); ++z)
                        for (int y = cy; y < std::min(cy + cell.y, size.y); ++y)
                            for (int x = cx; x < std::min(cx + cell.x, size.x); ++x) {
                                if (!inside[index(x, y, z)]) continue;
                                const glm::dvec3 d = glm::dvec3(2 * x + 1, 2 * y + 1, 2 * z + 1) - mid;
                                const double dist = d.x * d.x + d.y * d.y + d.z * d.z;
                                if (dist < best) {
                                    best = dist;
                                    c = {double(x), double(y), double(z), value[index(x, y, z)]};
                                }
                            }
                    if (best < std::numeric_limits<double>::max()) centres.push_back(c);
                }
        // With 8 wanted, up to 10 seeds are accepted; otherwise the cells grow by a tenth and
        // seeding starts over.
        if (double(centres.size()) <= 1.25 * wanted) break;
        step *= 1.1;
    }
    // More cells than labels: keep an even spread of them.
    if (centres.size() > size_t(k_maxLabels)) {
        std::vector<Centre> kept;
        // Since there are more seeds than labels, the picked indices strictly increase and no seed
        // is taken twice: of 300 seeds, k = 0, 1 and 254 pick 0, 1 and 298.
        for (int k = 0; k < k_maxLabels; ++k) kept.push_back(centres[size_t(k) * centres.size() / k_maxLabels]);
        centres.swap(kept);
    }

    // -1 marks a voxel that no centre has claimed; background voxels keep it to the end.
    std::vector<int> label(count, -1);
    std::vector<double> distance(count);
    const double m2 = double(compactness) * double(compactness);
    const double s2 = step * step;
    // Each centre searches only two cells to either side, so a pass need not compare every voxel
    // with every centre.
    const glm::ivec3 reach = cell * 2;
    int iterations = 0;
    for (; iterations < k_iterations; ++iterations) {
        // Checked once per pass, so a stop request takes effect when the next pass begins.
        if (stop && stop->load()) return Raster();
        // The centres have moved, so old distances no longer hold. Labels are not cleared: a voxel
        // outside every search box keeps the label of the pass before.
        std::fill(distance.begin(), distance.end(), std::numeric_limits<double>::max());
        for (size_t k = 0; k < centres.size(); ++k) {
            const Centre& c = centres[k];
            const glm::ivec3 lo = glm::max(glm::ivec3(0), glm::ivec3(int(c.x), int(c.y), int(c.z)) - reach);
            const glm::ivec3 hi = glm::min(size - 1, glm::ivec3(int(c.x), int(c.y), int(c.z)) + reach);
            for (int z = lo.z; z <= hi.z; ++z)
                for (int y = lo.y; y <= hi.y; ++y)
                    for (int x = lo.x; x <= hi.x; ++x) {
                        const size_t i = index(x, y, z);
                        if (!inside[i]) continue;
                        const double dx = (x - c.x) * spacing.x, dy = (y - c.y) * spacing.y, dz = (z - c.z) * spacing.z;
                        const double dc = value[i] - c.value;
                        // Both terms have no unit. With compactness 0.1, an intensity difference
                        // of 0.1 adds 1, as much as lying one grid step away; a larger compactness
                        // gives position more weight.
                        const double d = dc * dc / m2 + (dx * dx + dy * dy + dz * dz) / s2;
                        if (d < distance[i]) {
                            distance[i] = d;
                            label[i] = int(k);
                        }
                    }
        }
        std::vector<Centre> sums(centres.size());
        std::vector<size_t> members(centres.size(), 0);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const size_t i = index(x, y, z);
                    if (label[i] < 0) continue;
                    Centre& s = sums[size_t(label[i])];
                    s.x += x, s.y += y, s.z += z, s.value += value[i];
                    ++members[size_t(label[i])];
                }
        double moved = 0.0;
        for (size_t k = 0; k < centres.size(); ++k) {
            // A centre without members stays where it is, which also avoids a division by zero.
            if (members[k] == 0) continue;
            const double n = double(members[k]);
            const Centre next{sums[k].x / n, sums[k].y / n, sums[k].z / n, sums[k].value / n};
            // The largest shift of any centre, summed over the axes in voxels; a change of
            // intensity alone does not keep the loop going.
            moved = std::max(moved, std::abs(next.x - centres[k].x) + std::abs(next.y - centres[k].y) +
                                        std::abs(next.z - centres[k].z));
            centres[k] = next;
        }
        if (moved < 0.01) {
            // The break skips the loop's own increment, so the pass just finished is counted here.
            ++iterations;
            break;
        }
    }

    // Labels numbered 1.. in the order of the seeds that kept members.
    std::vector<int> number(centres.size(), 0);
    int next = 0;
    Raster out = Raster::ConstructEmpty(Raster::R8, size);
    if (!out.Valid()) return Raster();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            unsigned char* row = out.GetScanLinePtr(y, z);
            for (int x = 0; x < size.x; ++x) {
                const int l = label[index(x, y, z)];
                if (l < 0) continue;
                // A cluster gets its number when the scan first meets one of its voxels: clusters
                // 7, 2, 7 along the first row become 1, 2, 1. Numbers stay without gaps and, with
                // at most 255 centres, fit the byte.
                if (number[size_t(l)] == 0) number[size_t(l)] = ++next;
                row[x] = uint8_t(number[size_t(l)]);
            }
        }
    // Written only on success; the earlier returns leave the caller's stats untouched.
    if (stats) {
        stats->segments = next;
        stats->iterations = iterations;
    }
    return out;
}
