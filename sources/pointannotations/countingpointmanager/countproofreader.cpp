/*
 * Splits a box of counted points into a grid, steps through some of its regions and extrapolates a
 * corrected total from the counts found there. SetBounds and SetupRegions build the grid,
 * StartSession picks the first region, and NextRegion and PreviousRegion move the current one.
 * Update adds time to that region, RecordAddition and RecordDeletion adjust its count, and
 * ComputeStatistics reads both maps. FinishSession copies the walk into m_session and empties it;
 * RestoreSession copies it back. An empty m_regions means that there is no walk.
 */
#include "pointannotations/countingpointmanager/countproofreader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationrecords.h"

namespace {

constexpr const char* k_sessionKey = "proofSession";

// Serves %f formats, while FormatInt serves %d: a variadic argument whose type does not match its
// conversion is undefined behaviour. With a one-value format the spare argument b is ignored. Text
// beyond 255 characters is cut and still null-terminated.
std::string Format(const char* format, double a, double b = 0.0) {
    char text[256];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}

std::string FormatInt(const char* format, int a, int b = 0) {
    char text[256];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}

// The origins of the grid along one axis, as the walk reaches them, and the indices of the
// origins whose closed interval [origin, origin + size] holds p (two on a shared face).
struct AxisCells {
    // Ascending running sums rather than multiples of size, so that they equal the region origins
    // exactly.
    std::vector<float> origins;
    float size = 0.0f;

    template <typename Visit>
    void ForEachCell(float p, Visit&& visit) const {
        const int n = static_cast<int>(origins.size());
        // A point below the first origin lies in no cell. The negated comparison also turns away
        // NaN, which must not reach the cast to int below.
        if (n == 0 || !(p >= origins[0])) return;
        int j = 0;
        if (size > 0.0f) {
            // Only an estimate, because the origins carry the rounding of a running sum; the two
            // loops below move j to the last origin not above p. A flat axis has size 0 and skips
            // the division. The clamp comes before the cast, since a distant point could give a
            // value that int cannot hold.
            const double guess = std::floor((double(p) - double(origins[0])) / double(size));
            j = static_cast<int>(std::clamp(guess, 0.0, double(n - 1)));
        }
        while (j > 0 && origins[size_t(j)] > p) --j;
        while (j + 1 < n && origins[size_t(j) + 1] <= p) ++j;
        // Goes downwards for as long as the cell still reaches p. With origins 0, 10, 20 and size
        // 10, p = 10 visits cells 1 and 0, p = 15 visits cell 1, and p = 35 visits none.
        for (; j >= 0 && origins[size_t(j)] + size >= p; --j) visit(j);
    }
};

}  // namespace

// Seeds the process-wide rand that StartSession draws from, so creating a proofreader also
// restarts the sequence for other users of rand.
CountProofreader::CountProofreader() { srand(static_cast<unsigned>(time(nullptr))); }

void CountProofreader::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    // Reads through m_db, as db has just been moved from.
    m_session = ReadProofSessionFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_sessionKey), ProofSession());
}

// Leaves the bounds, region size, region count, stride, current region and percentage as they
// were. Emptying m_regions is what makes Update return early and NextRegion refuse to move.
void CountProofreader::ClearWalk() {
    m_regions.clear();
    m_stridePercentages.clear();
    m_visited.clear();
    m_regionCounts.clear();
    m_regionTimes.clear();
    m_deletions = 0;
    m_additions = 0;
    m_regionsProofed = 0;
    m_originalCount = 0;
}

void CountProofreader::Reset() { ClearWalk(); }

// The fraction of the box that one region covers, by volume: regions of 10 x 10 x 10 in a box of
// 30 x 30 x 30 give 1/27. A box with a zero extent has no volume to divide by, hence the second
// case.
float CountProofreader::RegionShare() const {
    const glm::vec3 e = glm::abs(m_bounds.first - m_bounds.second);
    const float box = e.x * e.y * e.z;
    if (box > 0.0f) return m_regionSize.x * m_regionSize.y * m_regionSize.z / box;
    // A flat box: every region is an equal share.
    return m_regions.empty() ? 0.0f : 1.0f / float(m_regions.size());
}

// Tries finer grids until no region holds more than k_maxRegionPoints or the side reaches
// k_maxGridSide. SetBounds must come first, and so must Reset when an earlier grid existed,
// because old stride entries are not removed here. The current region and the visited list are
// left to StartSession.
void CountProofreader::SetupRegions(const std::vector<glm::vec3>& points) {
    const glm::vec3 min = m_bounds.first, max = m_bounds.second;
    const glm::vec3 e = glm::abs(min - max);
    const int n = static_cast<int>(points.size());
    m_originalCount = n;
    if (n <= k_maxRegionPoints) {
        m_regions.assign(1, min);
        m_regionSize = e;
        m_regionCount = 1;
        m_regionCounts[0] = n;
        m_regionTimes[0] = 0.0f;
        m_stridePercentages[1] = 100.0f;
        return;
    }
    // Starts near the side that an even spread would need, one lower because the loop increments
    // first. For 1000 points, 10 has a cube root of about 2.15, rounded up to 3, so k is 2 here
    // and the first grid tried has 3 regions per side.
    int k = static_cast<int>(std::ceil(std::cbrt(double(n / k_maxRegionPoints)))) - 1;
    k = std::clamp(k, 0, k_maxGridSide - 1);
    std::vector<int> counts;
    for (;;) {
        m_regions.assign(1, min);
        m_regionCounts.clear();
        ++k;
        m_regionSize = e / float(k);
        // An axis at most a third as long as both others is not divided. A 30 x 30 x 10 box keeps
        // a single layer in z and gets k * k regions instead of k * k * k.
        int thin = -1;
        if (3 * e.x <= e.y && 3 * e.x <= e.z)
            thin = 0;
        else if (3 * e.y <= e.x && 3 * e.y <= e.z)
            thin = 1;
        else if (3 * e.z <= e.y && 3 * e.z <= e.x)
            thin = 2;
        if (thin >= 0) m_regionSize[thin] = e[thin];
        m_regionCount = static_cast<int>(std::pow(k, thin >= 0 ? 2 : 3));

        // The walk along x, then y, then z, with the same running sums as the region origins.
        AxisCells axes[3];
        for (int a = 0; a < 3; ++a) axes[a].size = m_regionSize[a];
        std::vector<glm::ivec3> cells(1, glm::ivec3(0));
        axes[0].origins.assign(1, min.x);
        axes[1].origins.assign(1, min.y);
        axes[2].origins.assign(1, min.z);
        float runningY = min.y, runningZ = min.z;
        glm::ivec3 cell(0);
        // x runs fastest, then y, then z. In a box from 0 to 30 with regions of 10, region 3
        // starts the second row and region 9 the second layer. One origin is already in the list,
        // so m_regionCount - 1 steps leave exactly m_regionCount regions.
        for (int i = 0; i + 1 < m_regionCount; ++i) {
            const glm::vec3 o = m_regions.back();
            const float nextX = o.x + m_regionSize.x;
            glm::vec3 next;
            if (nextX < max.x) {
                next = glm::vec3(nextX, runningY, runningZ);
                ++cell.x;
            } else {
                if (o.y + m_regionSize.y >= max.y) {
                    runningY = min.y;
                    runningZ += m_regionSize.z;
                    cell.y = 0;
                    ++cell.z;
                } else {
                    runningY += m_regionSize.y;
                    ++cell.y;
                }
                next = glm::vec3(min.x, runningY, runningZ);
                cell.x = 0;
            }
            // An index equal to the list's length is being reached for the first time; later rows
            // and layers reuse the stored origin.
            for (int a = 0; a < 3; ++a)
                if (cell[a] == static_cast<int>(axes[a].origins.size())) axes[a].origins.push_back(next[a]);
            m_regions.push_back(next);
            cells.push_back(cell);
        }
        const size_t nx = axes[0].origins.size(), ny = axes[1].origins.size(), nz = axes[2].origins.size();
        // Maps a cell triple back to its place in the walk. Combinations that the walk did not
        // reach stay at -1 and are skipped when counting.
        std::vector<int> regionOfCell(nx * ny * nz, -1);
        for (size_t i = 0; i < cells.size(); ++i)
            regionOfCell[size_t(cells[i].x) + nx * (size_t(cells[i].y) + ny * size_t(cells[i].z))] = int(i);

        // Each point counts in every region whose closed box holds it.
        counts.assign(size_t(m_regionCount), 0);
        bool tooMany = false;
        for (const glm::vec3& p : points) {
            axes[2].ForEachCell(p.z, [&](int z) {
                axes[1].ForEachCell(p.y, [&](int y) {
                    axes[0].ForEachCell(p.x, [&](int x) {
                        const int r = regionOfCell[size_t(x) + nx * (size_t(y) + ny * size_t(z))];
                        if (r >= 0 && ++counts[size_t(r)] > k_maxRegionPoints) tooMany = true;
                    });
                });
            });
            // A crowded grid is going to be replaced, so the remaining points need no counting. On
            // the finest grid the loop runs to the end, because those counts are kept even when
            // regions are crowded.
            if (tooMany && k < k_maxGridSide) break;
        }
        if (tooMany && k >= k_maxGridSide)
            Print(LogWarning, "Proofreading: more than %d points lie within one region of the finest grid (%d per side); "
                  "such regions stay crowded", k_maxRegionPoints, k_maxGridSide);
        if (!tooMany || k >= k_maxGridSide) break;
    }
    // Every region gets a time of 0, which ComputeStatistics takes as not yet seen.
    for (int i = 0; i < m_regionCount; ++i) {
        m_regionCounts[i] = counts[size_t(i)];
        m_regionTimes[i] = 0.0f;
    }
    const float share = RegionShare();
    m_percentProofed = float(m_regionsProofed) * 100.0f * share;
    const int r = static_cast<int>(m_regions.size());
    // The share of the box that a walk with stride s covers, rounded up to whole regions. With 8
    // equal regions, stride 3 gives ceil(8 / 3) = 3 regions, or 37.5 percent. Strides end at r -
    // 2, so a grid of one or two regions adds no entry.
    for (int s = 1; s <= r - 2; ++s) m_stridePercentages[s] = std::ceil(float(r) / float(s)) * 100.0f * share;
}

void CountProofreader::StartSession() {
    // Stride 1 is handled apart because the modulo would otherwise divide by zero; it starts at
    // region 0 and covers the grid in order.
    m_currentRegion = m_stride <= 1 ? 0 : rand() % (m_stride - 1);
    m_visited.push_back(m_currentRegion);
    m_regionsProofed = 1;
    m_percentProofed = 100.0f * RegionShare();
}

bool CountProofreader::RestoreSession() {
    if (!IsResumable(m_session)) {
        Print(LogWarning, "The stored proofreading session cannot be resumed (no regions, or a region or stride outside them)");
        return false;
    }
    const ProofSession& s = m_session;
    // Nothing is touched before the check above has passed. The stride table is not part of a
    // stored session, so after a restore GetMaxStride returns 2 and GetStridePercentage returns
    // 100.
    m_regions.clear();
    m_stridePercentages.clear();
    m_visited.clear();
    m_regionCount = s.regionCount;
    m_regionsProofed = s.regionsProofed;
    m_additions = s.additions;
    m_deletions = s.deletions;
    m_percentProofed = s.percentProofed;
    m_currentRegion = s.currentRegion;
    m_bounds = {s.boundsMin, s.boundsMax};
    m_regionSize = s.regionSize;
    m_regions = s.regions;
    m_visited.assign(s.visited.begin(), s.visited.end());
    m_regionTimes.clear();
    m_regionTimes.insert(s.regionTimes.begin(), s.regionTimes.end());
    m_regionCounts.clear();
    m_regionCounts.insert(s.regionCounts.begin(), s.regionCounts.end());
    m_stride = s.stride;
    m_originalCount = s.originalCount;
    return true;
}

void CountProofreader::FinishSession() {
    // Must be computed before ClearWalk empties the counts, times and regions it is derived from.
    const glm::vec3 stats = ComputeStatistics();
    ProofSession& s = m_session;
    s.regionsProofed = m_regionsProofed;
    s.regionCount = m_regionCount;
    s.additions = m_additions;
    s.deletions = m_deletions;
    s.currentRegion = m_currentRegion;
    s.stride = m_stride;
    s.originalCount = m_originalCount;
    // Corrects only by what the user changed: 250 points with 12 additions and 5 deletions give
    // 257. The predicted total below instead scales the sample mean to the whole grid, so 27
    // regions with a mean of 40 give 1080.
    s.finalCount = m_originalCount + m_additions - m_deletions;
    s.predictedTotal = float(m_regionCount) * stats.x;
    float total = 0.0f;
    for (const auto& entry : m_regionTimes) total += entry.second;
    s.totalTime = total;
    s.percentProofed = m_percentProofed;
    s.sampleMean = stats.x;
    s.standardDeviation = stats.y;
    s.samplingError = stats.z;
    s.regionSize = m_regionSize;
    s.boundsMin = m_bounds.first;
    s.boundsMax = m_bounds.second;
    s.visited.assign(m_visited.begin(), m_visited.end());
    s.regions = m_regions;
    s.regionTimes.clear();
    s.regionTimes.insert(m_regionTimes.begin(), m_regionTimes.end());
    s.regionCounts.clear();
    s.regionCounts.insert(m_regionCounts.begin(), m_regionCounts.end());
    // From here the results live in m_session alone, and this method does not write them to the
    // database.
    ClearWalk();
}

void CountProofreader::DeleteSession() {
    m_session = ProofSession();
    m_db.Delete(k_sessionKey);
}

// The map is ordered, so its last key is the largest stride: 25 for a grid of 27 regions. Without
// a table the answer is 2.
int CountProofreader::GetMaxStride() const {
    return m_stridePercentages.empty() ? 2 : m_stridePercentages.rbegin()->first;
}

float CountProofreader::GetStridePercentage(int stride) const {
    if (m_stridePercentages.size() < 2) return 100.0f;
    const auto it = m_stridePercentages.find(stride);
    return it == m_stridePercentages.end() ? 0.0f : it->second;
}

void CountProofreader::SetStride(int stride) {
    if (stride < 1) {
        Print(LogWarning, "Proofreading stride %d refused: a stride is at least 1", stride);
        return;
    }
    m_stride = stride;
}

bool CountProofreader::NextRegion() {
    // Added in 64 bits, since SetStride sets no upper limit and the sum could overflow an int.
    // With 8 regions and stride 3, a walk from region 1 visits 4 and 7, then gets false and stays
    // at 7.
    const int64_t n = int64_t(m_currentRegion) + int64_t(m_stride);
    if (n >= static_cast<int64_t>(m_regions.size())) return false;
    m_currentRegion = static_cast<int>(n);
    // Coming forward again after PreviousRegion must not count a region as proofed twice.
    if (std::find(m_visited.begin(), m_visited.end(), m_currentRegion) != m_visited.end()) return true;
    m_visited.push_back(m_currentRegion);
    ++m_regionsProofed;
    m_percentProofed = float(m_regionsProofed) * 100.0f * RegionShare();
    return true;
}

// Stays put when a full stride back would pass region 0. The visited list and the proofed count do
// not change.
void CountProofreader::PreviousRegion() {
    if (m_currentRegion - m_stride >= 0) m_currentRegion -= m_stride;
}

// False takes back an earlier addition. The total and the current region's count move together, so
// that the final count and the sample mean reflect the same edits.
void CountProofreader::RecordAddition(bool add) {
    const int delta = add ? 1 : -1;
    m_additions += delta;
    m_regionCounts[m_currentRegion] += delta;
}

// A deletion lowers the region's count, hence the opposite sign there; false restores the point.
void CountProofreader::RecordDeletion(bool remove) {
    const int delta = remove ? 1 : -1;
    m_deletions += delta;
    m_regionCounts[m_currentRegion] -= delta;
}

glm::vec3 CountProofreader::ComputeStatistics() const {
    std::vector<int> sample;
    // Regions without time stay out of the sample, but the current one belongs to it even before
    // its first Update.
    for (const auto& [region, seconds] : m_regionTimes)
        if (seconds > 0.0f || region == m_currentRegion) sample.push_back(region);
    if (std::find(sample.begin(), sample.end(), m_currentRegion) == sample.end() && !m_regions.empty()) {
        sample.push_back(m_currentRegion);
        std::sort(sample.begin(), sample.end());
    }
    if (sample.empty()) return glm::vec3(0.0f);
    auto valueOf = [this](int region) {
        const auto it = m_regionCounts.find(region);
        return it == m_regionCounts.end() ? 0 : it->second;
    };
    double sum = 0.0;
    for (int region : sample) sum += valueOf(region);
    const float mean = float(sum / double(sample.size()));
    double squares = 0.0;
    for (int region : sample) {
        const float difference = float(valueOf(region)) - mean;
        squares += difference * difference;
    }
    // Divides by the sample size, not by one less. Counts of 10 and 20 have mean 15 and squared
    // differences summing to 50, so the deviation is sqrt(25) = 5.
    const float deviation = std::sqrt(float(squares / double(sample.size())));
    const int n = m_regionsProofed, total = m_regionCount;
    float error = 0.0f;
    // These conditions keep the divisor below from being zero and the square root's argument from
    // being negative; otherwise the error stays 0. It also becomes 0 once all regions are proofed.
    // With 9 of 27 regions proofed and a deviation of 10, sqrt(18 / 26) * (10 / 3) * 4.3 is about
    // 11.9 points per region.
    if (total >= 2 && n > 0 && total >= n) {
        const float population = std::sqrt(float(total - n) / float(total - 1));
        const double z = n < 30 ? 4.3 : 1.96;
        error = float(double(population) * (double(deviation) / std::sqrt(double(n))) * z);
    }
    return glm::vec3(mean, deviation, error);
}

CountingBox CountProofreader::GetRegionBox() const {
    if (m_currentRegion < 0 || m_currentRegion >= static_cast<int>(m_regions.size()))
        return {glm::vec3(0.0f), glm::vec3(0.0f)};
    glm::vec3 min = m_regions[size_t(m_currentRegion)], max = min + m_regionSize;
    // Widens only the returned box. A region from 20 to 30 gives 19 to 31, while the counts and
    // the outline drawn by Update keep the exact region.
    if (ConfigManager::GetBoolVariable("showProofRegionOvelap")) {
        min -= 0.1f * m_regionSize;
        max += 0.1f * m_regionSize;
    }
    return {min, max};
}

void CountProofreader::Update(float dt, GeometryRenderer* renderer, CountingPointHost& host, bool proofreading) {
    if (m_currentRegion < 0 || m_currentRegion >= static_cast<int>(m_regions.size())) return;
    // Added before the statistics are computed, so they already include this frame's time.
    m_regionTimes[m_currentRegion] += dt;
    const glm::vec3 stats = ComputeStatistics();
    const float predicted = float(m_regionCount) * stats.x;
    host.PushTextline(FormatInt("<c#20a0d0ff>Original Count: %d</c>", m_originalCount));
    host.PushTextline(FormatInt("<c#20a0d0ff>Final Count: %d</c>", m_originalCount - m_deletions + m_additions));
    host.PushTextline(Format("<c#20a0d0ff>Total Count Predicted: %f points</c>", predicted));
    host.PushTextline(FormatInt("<c#20a0d0ff>False Negatives (Additions): %d</c>", m_additions));
    host.PushTextline(FormatInt("<c#20a0d0ff>False Positives (Deletions): %d</c>", m_deletions));
    host.PushTextline(Format("<c#20a0d0ff>Average Region Count: %f</c>", stats.x));
    host.PushTextline(Format("<c#20a0d0ff>Average Region Variance: +/- %f</c>", stats.y));
    // The sampling error is per region, so it is multiplied by the region count to give the margin
    // of the total.
    host.PushTextline(Format("<c#20a0d0ff>Total Count After Correction: %f +/- %f</c>", predicted,
                             float(m_regionCount) * stats.z));
    host.PushTextline(Format("<c#20a0d0ff>Current Subregion Time: %f seconds</c>", m_regionTimes[m_currentRegion]));

    if (renderer) {
        const glm::vec3 o = m_regions[size_t(m_currentRegion)], r = m_regionSize;
        const glm::vec3 x(r.x, 0, 0), y(0, r.y, 0), z(0, 0, r.z);
        const glm::vec3 edges[12][2] = {{o, o + x},         {o, o + y},         {o + x, o + x + y},     {o + y, o + x + y},
                                        {o, o + z},         {o + x, o + x + z}, {o + y, o + y + z},     {o + x + y, o + x + y + z},
                                        {o + z, o + x + z}, {o + z, o + y + z}, {o + x + z, o + x + y + z},
                                        {o + y + z, o + x + y + z}};
        // The twelve edges do not form one continuous line, so each is ended as a strip of its
        // own.
        for (int i = 0; i < 12; ++i) {
            const glm::ivec4 colour = i < 6 ? glm::ivec4(0, 255, 0, 255) : glm::ivec4(255, 0, 0, 255);
            renderer->AddVertex(edges[i][0], 0.0001f, colour);
            renderer->AddVertex(edges[i][1], 0.0001f, colour);
            renderer->EndLineStrip();
        }
    }
    if (proofreading) host.CropVolume(GetRegionBox());
}

// Reads only m_session, so it still works after FinishSession has cleared the walk, and also for a
// session loaded by InjectDB.
void CountProofreader::PrintSessionResults(CountingPointHost& host) const {
    const ProofSession& s = m_session;
    host.PushTextline("<c#20a0d0ff>Proofread Session Results:</c>");
    host.PushTextline(FormatInt("<c#20a0d0ff>Original Count: %d</c>", s.originalCount));
    host.PushTextline(FormatInt("<c#20a0d0ff>Final Count: %d</c>", s.finalCount));
    host.PushTextline(Format("<c#20a0d0ff>Total Count Predicted: %f points</c>", s.predictedTotal));
    host.PushTextline(FormatInt("<c#20a0d0ff>False Negatives (Additions): %d</c>", s.additions));
    host.PushTextline(FormatInt("<c#20a0d0ff>False Positives (Deletions): %d</c>", s.deletions));
    host.PushTextline(FormatInt("<c#20a0d0ff>%d of %d Regions Proofed</c>", s.regionsProofed, s.regionCount));
    host.PushTextline(Format("<c#20a0d0ff>Average Region Count: %f</c>", s.sampleMean));
    host.PushTextline(Format("<c#20a0d0ff>Average Region Variance: +/- %f</c>", s.standardDeviation));
    host.PushTextline(Format("<c#20a0d0ff>Total Count After Correction: %f +/- %f</c>", s.predictedTotal,
                             float(s.regionCount) * s.samplingError));
    host.PushTextline(Format("<c#20a0d0ff>Total Time to Proof: %f seconds</c>", s.totalTime));
    host.PushTextline("<c#606060ff>Statistics can be exported with counting points</c>");
    host.PushTextline("<c#606060ff>from the annotations menu.</c>");
}
