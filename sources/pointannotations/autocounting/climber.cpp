/*
 * Finds object centres by moving seeds from a regular grid to local maxima of an 8-bit raster,
 * then fuses nearby end points into single detections. RunCPU does the seeding and climbing and
 * returns its raw end points, repeats included; RunGPU passes those of ClimbGPU straight to
 * MergeDetections. The repeats matter, because the number of climbs that ended on a position is
 * its weight in the merge. Kernel and voxel size are fixed at construction and shared by both
 * stages, while the progress fields are reset and advanced by the merge.
 */
#include "pointannotations/autocounting/climber.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "voxels/autoannotation/pointkdtree.h"
#include "voxels/raster.h"

namespace {

// Ends a climb that never settles, for example one whose rounded mean alternates between voxels.
constexpr int k_maxClimbSteps = 200;
constexpr uint8_t k_objectValue = 128;
// Two spheres of radius r pass this limit up to a centre distance of about 1.25 r.
constexpr float k_minOverlap = 0.1f;

// A strict order only without NaN, so MergeDetections drops non-finite positions before it sorts.
bool Less(const glm::vec3& a, const glm::vec3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); }

}  // namespace

// A kernel of at least 1 per axis keeps the merge radius above zero.
Climber::Climber(const glm::vec3& voxelSize, const glm::vec3& kernel)
    : m_voxelSize(voxelSize), m_kernel(glm::max(kernel, glm::vec3(1.0f))) {}

// RunCPU reads none of these members: it gets its raster, centre and scale as arguments.
void Climber::Setup(std::shared_ptr<VoxelTexture> texture, std::shared_ptr<Raster> raster, const glm::vec3& centre,
                    const glm::vec3& scale) {
    m_texture = std::move(texture);
    m_raster = std::move(raster);
    m_centre = centre;
    m_scale = scale;
}

std::vector<glm::vec3> Climber::RunGPU() { return MergeDetections(ClimbGPU()); }

// Converts the kernel to voxels of a texture reduced by scale, rounding down but never below 1:
// kernel 10 at scale 4 gives 2, kernel 3 at scale 8 gives 1. The result is both the seed step and
// the half width of the climb window, so neighbouring windows overlap and no voxel is left out.
glm::ivec3 Climber::Spacing(const glm::vec3& kernel, const glm::vec3& scale) {
    return glm::max(glm::ivec3(glm::max(kernel, scale) / scale), glm::ivec3(1));
}

// Intersection over union of two spheres of radius r at distance d. With r = 1 and d = 1 the
// intersection is 1.309 and the union 7.069, giving 0.185. The negated test also returns 0 for a
// NaN distance.
float Climber::OverlapWeight(float d, float r) {
    if (!(d < 2.0f * r)) return 0.0f;
    if (d == 0.0f) return 1.0f;
    const float gap = 2.0f * r - d;
    const float intersection = 0.2617994f * (4.0f * r + d) * gap * gap;
    const float volume = 4.1887903f * r * r * r;
    return intersection / (2.0f * volume - intersection);
}

namespace {

// An 8-bit raster's voxels by pointer: scan lines padded to 4 bytes, planes one after another.
struct Voxels {
    explicit Voxels(const Raster& raster)
        : base(raster.GetScanLinePtr(0, 0)), size(raster.GetSize()), row(raster.GetScanLineSizeAligned()),
          plane(row * size_t(size.y)) {}
    const uint8_t* At(int y, int z) const { return base + size_t(z) * plane + size_t(y) * row; }

    // The constructor computes plane from size and row, so they must stay declared before it.
    const uint8_t* base;
    glm::ivec3 size;
    size_t row, plane;
};

// The start must lie inside the raster, otherwise the window can be empty and count stays 0 in the
// division. The mean of voxels inside the raster is inside too, so later steps keep this rule.
glm::ivec3 ClimbFrom(const Voxels& voxels, glm::ivec3 p, const glm::ivec3& spacing) {
    for (int k = 0;; ++k) {
        const glm::ivec3 lo = glm::max(glm::ivec3(0), p - spacing);
        const glm::ivec3 hi = glm::min(voxels.size, p + spacing + 1);
        // The window's largest value and the sums of the positions that hold it, in one scan.
        // Integer sums: the rounded mean is exact, so the GPU climb reaches the same voxel.
        uint8_t best = 0;
        glm::ivec3 sum(0);
        int count = 0;
        for (int z = lo.z; z < hi.z; ++z)
            for (int y = lo.y; y < hi.y; ++y) {
                const uint8_t* row = voxels.At(y, z);
                for (int x = lo.x; x < hi.x; ++x) {
                    const uint8_t v = row[x];
                    if (v < best) continue;
                    if (v > best) {
                        best = v;
                        sum = glm::ivec3(0);
                        count = 0;
                    }
                    sum += glm::ivec3(x, y, z);
                    ++count;
                }
            }
        // The mean rounded half away from zero (coordinates are never negative).
        const glm::ivec3 q = (2 * sum + count) / (2 * count);
        if (q == p || k >= k_maxClimbSteps) return q;
        p = q;
    }
}

// Which seeds (by their index on the seed grid) have a voxel above 0 in their window. A seed
// whose window lies inside the raster and holds only zeros stays where it is (the mean of a
// whole window is its centre) on a value of 0: it yields nothing and need not climb.
std::vector<uint8_t> SeedsNearObjects(const Voxels& voxels, const glm::ivec3& sp, const glm::ivec3& seeds) {
    std::vector<uint8_t> near(size_t(seeds.x) * size_t(seeds.y) * size_t(seeds.z), 0);
    const glm::ivec3 size = voxels.size;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const uint8_t* row = voxels.At(y, z);
            int x = 0;
            while (x < size.x) {
                // Eight voxels at a time through the background.
                if (x + 8 <= size.x) {
                    uint64_t word;
                    // Zero is the same in either byte order, and the copy avoids an unaligned
                    // read. The bound above keeps the eight bytes within the row's own voxels.
                    std::memcpy(&word, row + x, 8);
                    if (word == 0) {
                        x += 8;
                        continue;
                    }
                }
                if (row[x] == 0) {
                    ++x;
                    continue;
                }
                // Seeds s with |s - v| <= sp on every axis hold voxel v in their window.
                const glm::ivec3 v(x, y, z);
                // Rounded up for the first seed and down for the last: voxel 10 with spacing 4
                // gives indices 2 to 3, the seeds at 8 and 12.
                const glm::ivec3 first = glm::max((v - sp + sp - 1) / sp, glm::ivec3(0));
                const glm::ivec3 last = glm::min((v + sp) / sp, seeds - 1);
                for (int i = first.x; i <= last.x; ++i)
                    for (int j = first.y; j <= last.y; ++j)
                        for (int k = first.z; k <= last.z; ++k)
                            near[(size_t(i) * size_t(seeds.y) + size_t(j)) * size_t(seeds.z) + size_t(k)] = 1;
                ++x;
            }
        }
    return near;
}

}  // namespace

glm::ivec3 Climber::Climb(const Raster& raster, glm::ivec3 p, const glm::ivec3& spacing) {
    return ClimbFrom(Voxels(raster), p, spacing);
}

std::vector<glm::vec3> Climber::RunCPU(const Raster& raster, const glm::vec3& centre, const glm::vec3& scale) const {
    std::vector<glm::vec3> detections;
    if (!raster.Valid() || raster.GetDataType() != Raster::R8) return detections;
    const glm::ivec3 size = raster.GetSize();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) return detections;
    const glm::ivec3 sp = Spacing(m_kernel, scale);
    const glm::vec3 step = m_voxelSize * scale;
    const glm::vec3 half = glm::vec3(size) * 0.5f;
    const Voxels voxels(raster);
    // Rounded up to match the loops below: size 10 with spacing 4 has 3 seeds, at 0, 4 and 8.
    const glm::ivec3 seeds = (size + sp - 1) / sp;
    const std::vector<uint8_t> near = SeedsNearObjects(voxels, sp, seeds);
    size_t index = 0;
    // The nesting, z innermost, must match the index formula in SeedsNearObjects. The index
    // advances in the loop header, so skipped seeds count as well.
    for (int x = 0; x < size.x; x += sp.x)
        for (int y = 0; y < size.y; y += sp.y)
            for (int z = 0; z < size.z; z += sp.z, ++index) {
                const glm::ivec3 p(x, y, z);
                // Seeds with a clipped window must climb even over zeros, because the mean is then
                // off centre and pulls them inwards. With spacing 4, a seed at 0 on empty
                // background moves to 2, 3 and 4, where it may meet an object.
                const bool whole = glm::all(glm::greaterThanEqual(p - sp, glm::ivec3(0))) &&
                                   glm::all(glm::lessThanEqual(p + sp + 1, size));
                if (whole && !near[index]) continue;
                const glm::ivec3 q = ClimbFrom(voxels, p, sp);
                if (voxels.At(q.y, q.z)[q.x] < k_objectValue) continue;
                // The half voxel addresses the voxel's centre, and centre is the middle of the
                // raster: in a raster 8 wide, voxel 4 lies half a step beyond it.
                detections.push_back((glm::vec3(q) + 0.5f - half) * step + centre);
            }
    return detections;
}

void Climber::StartPhase(uint64_t total) {
    m_progressCount = 0;
    // At least 1, since GetProgress divides by it even when a phase has no items.
    m_progressTotal = std::max<uint64_t>(total, 1);
}

// Five phases make up a merge, each worth 0.2. The last one is not closed here: its own count
// carries the progress from 0.8 to 1.
void Climber::EndPhase() { m_progressBase = m_progressBase + 0.2f; }

float Climber::GetProgress() const {
    return m_progressBase.load() + 0.2f * float(m_progressCount.load()) / float(m_progressTotal.load());
}

std::vector<glm::vec3> Climber::MergeDetections(const std::vector<glm::vec3>& positions) {
    // Each merge reports its own progress from 0 to 1.
    m_progressBase = 0.0f;
    StartPhase(1);
    // Distinct positions with their counts, in coordinate order: nothing depends on the
    // order of the input or of a hash table.
    std::vector<glm::vec3> sorted;
    sorted.reserve(positions.size());
    for (const glm::vec3& p : positions)
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) sorted.push_back(p);
    std::sort(sorted.begin(), sorted.end(), Less);
    std::vector<glm::vec3> distinct;
    std::vector<float> counts;
    for (const glm::vec3& p : sorted) {
        // Climbs of one RunCPU call that end on the same voxel yield identical floats, so exact
        // comparison finds them.
        if (!distinct.empty() && distinct.back() == p) {
            counts.back() += 1.0f;
            continue;
        }
        distinct.push_back(p);
        counts.push_back(1.0f);
    }
    const size_t n = distinct.size();
    // The kernel radius in model units.
    const float r = m_kernel.x * (m_voxelSize.x > 0.0f && std::isfinite(m_voxelSize.x) ? m_voxelSize.x : 1.0f);

    std::vector<std::vector<double>> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = {double(distinct[i].x), double(distinct[i].y), double(distinct[i].z)};
    const PointKDTree tree(points);
    std::vector<std::vector<size_t>> neighbours(n);
    StartPhase(n);
    for (size_t i = 0; i < n; ++i) {
        // Spheres of radius r no longer overlap beyond a distance of 2r, so farther points cannot
        // matter.
        neighbours[i] = tree.QueryIndices(points[i], 2.0 * double(r));
        Step();
    }
    EndPhase();

    struct Edge {
        size_t i, j;
        float w;
    };
    std::vector<Edge> edges;
    StartPhase(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j : neighbours[i]) {
            if (j == i) continue;
            const float w = OverlapWeight(glm::distance(distinct[i], distinct[j]), r);
            if (w > k_minOverlap) edges.push_back({i, j, w});
        }
        Step();
    }
    EndPhase();

    std::vector<float> scores = counts;
    StartPhase(edges.size());
    for (const Edge& e : edges) {
        // Reads counts, not the scores being built, so the order of the edges does not feed back
        // into the weights.
        scores[e.i] += counts[e.j] * e.w;
        scores[e.j] += counts[e.i] * e.w;
        Step();
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so equal scores stay in coordinate order and the clusters are reproducible.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    EndPhase();

    StartPhase(n);
    std::vector<bool> taken(n, false);
    std::vector<std::vector<size_t>> clusters;
    // The best scored position left opens the next cluster. Being taken only stops a position from
    // opening its own; a later cluster can still include it.
    for (size_t i : order) {
        Step();
        if (taken[i]) continue;
        std::vector<size_t> cluster;
        for (size_t j : neighbours[i]) {
            const float d = glm::distance(distinct[j], distinct[i]);
            if (d < 2.0f * r && (d == 0.0f || OverlapWeight(d, r) > k_minOverlap)) {
                cluster.push_back(j);
                taken[j] = true;
            }
        }
        clusters.push_back(std::move(cluster));
    }
    EndPhase();

    std::vector<glm::vec3> merged;
    StartPhase(clusters.size());
    // Without clusters the loop never steps, so the count is set by hand to complete the progress.
    if (clusters.empty()) m_progressCount = 1;
    for (const std::vector<size_t>& cluster : clusters) {
        float total = 0.0f;
        for (size_t j : cluster) total += counts[j];
        glm::vec3 centroid(0.0f);
        // Weighted by climbs: counts 3 at x = 0 and 1 at x = 4 put the centroid at x = 1.
        for (size_t j : cluster) centroid += distinct[j] * (counts[j] / total);
        if (!cluster.empty()) merged.push_back(centroid);
        Step();
    }
    return merged;
}
