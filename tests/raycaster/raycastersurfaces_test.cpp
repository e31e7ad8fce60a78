// Taking the renderer's read-back, finding the surfaces and smoothing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "fakeraycasterhost.h"
#include "raycaster/raycaster.h"
#include "raycaster/raymedianfilter.h"

namespace {

using Table = std::vector<std::vector<float>>;

// n x n rays of N samples, each ray a copy of `profile` (sums; counts 1).
void Deliver(RayCaster& caster, int n, const std::vector<float>& profile) {
    Table sums(size_t(n) * n, profile), counts(size_t(n) * n, std::vector<float>(profile.size(), 1.0f));
    caster.SetRayResults(sums, {}, counts);
}

}  // namespace

TEST(RayCasterResults, EmptyInputChangesNothing) {
    RayCaster caster;
    caster.SetRayResults({}, {}, {});
    caster.SetRayResults({{}}, {}, {{}});
    EXPECT_FALSE(caster.HasResults());
    EXPECT_EQ(caster.GetSamplesPerRay(), 256);
    // Counts that do not match the rays are refused rather than read past their end.
    caster.SetRayResults({{1.0f, 2.0f}, {1.0f, 2.0f}}, {}, {{1.0f, 1.0f}});
    EXPECT_FALSE(caster.HasResults());
}

TEST(RayCasterResults, MeansGapsProfileAndHistogram) {
    RayCaster caster;
    // One ray of four samples: a gap (count 0) in the middle repeats the previous mean.
    caster.SetRayResults({{10.0f, 40.0f, 99.0f, 8.0f}}, {{0, 0, 0, 0}}, {{2.0f, 4.0f, 0.0f, 1.0f}});
    ASSERT_TRUE(caster.HasResults());
    const auto& samples = caster.GetRaySamples()[0];
    EXPECT_EQ(samples, (std::vector<float>{5.0f, 10.0f, 10.0f, 8.0f}));
    EXPECT_EQ(caster.GetRayCounts()[0], (std::vector<float>{2.0f, 4.0f, 1.0f, 1.0f}));
    // The profile divides the summed sums by the summed counts (read-back counts, before the gap fix).
    EXPECT_EQ(caster.GetMeanProfile(), (std::vector<float>{5.0f, 10.0f, 0.0f, 8.0f}));
    const auto histogram = caster.GetHistogram();
    ASSERT_EQ(histogram.size(), 256u);
    // Bins round(k * 255 / 4): 0, 64, 128, 191; normalised by the largest mean.
    EXPECT_FLOAT_EQ(histogram[0].x, 0.5f);
    EXPECT_FLOAT_EQ(histogram[64].y, 1.0f);
    EXPECT_FLOAT_EQ(histogram[128].z, 0.0f);
    EXPECT_FLOAT_EQ(histogram[191].w, 0.8f);
    EXPECT_EQ(caster.GetRayGrid().size(), 1u);
}

TEST(RayCasterResults, GridSizeFollowsTheBoxEdge) {
    struct Case {
        float edgeVoxels;
        glm::vec3 voxel;
        float grid;
    } cases[] = {
        {10.0f, glm::vec3(1.0f), 8.0f},
        {1000.0f, glm::vec3(1.0f), 256.0f},
        {0.5f, glm::vec3(1.0f), 1.0f},
        {10.0f, glm::vec3(0.0f), 1.0f},  // zero voxel size: smallest grid, no NaN
    };
    for (const Case& c : cases) {
        RayCaster caster;
        caster.SetBox(glm::scale(glm::mat4(1.0f), glm::vec3(c.edgeVoxels * 0.5f)));
        caster.ComputeGridSize(c.voxel);
        EXPECT_EQ(caster.GetGridSize(), glm::vec2(c.grid)) << c.edgeVoxels;
    }
}

TEST(RayCasterSurfaces, EntryExitMissedAndCrossed) {
    RayCaster caster;
    // Rays of 10 samples: material in 2..6, one ray that never exceeds 10 % of the
    // references, an empty ray and a thinner slab.
    const int N = 10;
    Table sums = {{0, 0, 100, 100, 100, 100, 100, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 100, 100, 100, 0, 0, 0, 0}};
    Table counts(4, std::vector<float>(N, 1.0f));
    caster.SetRayResults(sums, {}, counts);
    caster.SetThresholds(0.2f, 0.7f);  // lo = round(1.8) = 2, hi = round(6.3) = 6
    caster.FindSurfaces();
    const auto& r = caster.GetRayResults();
    ASSERT_EQ(r.size(), 4u);
    auto depth = [N](int k) { return 1.0f - float(2 * k + 1) / float(N); };
    EXPECT_FLOAT_EQ(r[0].x, depth(2));
    EXPECT_FLOAT_EQ(r[0].y, depth(6));
    // Never above 10 % of the references (mean profile 50 at the ends): missed.
    EXPECT_FLOAT_EQ(r[1].x, 1.0f + 1.0f / N);
    EXPECT_FLOAT_EQ(r[1].y, 1.0f + 1.0f / N);
    EXPECT_EQ(caster.GetMissedRays(), 2);
    EXPECT_FLOAT_EQ(r[3].x, depth(3));
    EXPECT_FLOAT_EQ(r[3].y, depth(5));
}

TEST(RayCasterSurfaces, EntryWithoutExitMeetsInTheMiddle) {
    RayCaster caster;
    // Two rays shape the profile (P[1] = 5, P[8] = 50); only the first is analysed. It passes
    // the entry test (above 0.5) at sample 6 but never the exit test (above 5).
    Table sums = {{0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, {0, 10, 0, 0, 0, 0, 0, 0, 100, 0}};
    caster.SetRayResults(sums, {}, Table(2, std::vector<float>(10, 1.0f)));
    caster.SetThresholds(0.1f, 0.9f);  // lo 1, hi 8
    caster.FindSurfaces();
    const auto& r = caster.GetRayResults();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0].x, 1.0f - 9.0f / 10.0f);  // index (1 + 8) / 2 = 4
    EXPECT_FLOAT_EQ(r[0].y, r[0].x);
    EXPECT_EQ(caster.GetMissedRays(), 0);
}

TEST(RayCasterMedian, WindowBoundsAndSelection) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int w : {22, 23, 40}) {
        std::vector<glm::vec3> grid(size_t(w) * w);
        for (auto& g : grid) g = glm::vec3(value(random), value(random), 0.5f);
        std::vector<glm::vec3> filtered = grid;
        RayMedian::FilterSurfaces(filtered, w);
        int changed = 0;
        for (int r = 0; r < w; ++r) {
            for (int c = 0; c < w; ++c) {
                const size_t i = size_t(r) * w + c;
                const bool inner = r >= 11 && r < w - 11 && c >= 11 && c < w - 11;
                if (!inner) {
                    EXPECT_EQ(filtered[i], grid[i]);
                    continue;
                }
                ++changed;
                // Reference: a full sort of the unfiltered window.
                for (int k = 0; k < 2; ++k) {
                    std::vector<float> window;
                    for (int a = r - 11; a <= r + 11; ++a)
                        for (int b = c - 11; b <= c + 11; ++b) window.push_back(grid[size_t(a) * w + b][k]);
                    std::sort(window.begin(), window.end());
                    EXPECT_EQ(filtered[i][k], window[264]);
                }
                EXPECT_EQ(filtered[i].z, 0.5f);
            }
        }
        EXPECT_EQ(changed, w < 23 ? 0 : (w - 22) * (w - 22)) << w;
    }
}

TEST(RayCasterMedian, EnlargedGridLosesItsMarginAndBox) {
    FakeRayCasterHost host;
    host.hasVolume = false;
    RayCaster caster;
    caster.SetHost(&host);
    const glm::mat4 box = glm::scale(glm::mat4(1.0f), glm::vec3(10.0f));
    const glm::mat4 enlarged = glm::scale(glm::mat4(1.0f), glm::vec3(10.0f * 51.0f / 27.0f, 10.0f, 10.0f * 51.0f / 27.0f));
    caster.SetEnlargedBox(true, box);
    caster.SetBox(enlarged);
    // A flat slab: material in samples 4..11 of 16 on every ray.
    std::vector<float> profile(16, 0.0f);
    for (int k = 4; k < 12; ++k) profile[size_t(k)] = 100.0f;
    Deliver(caster, 51, profile);
    caster.FindSurfaces();
    EXPECT_EQ(caster.GetRayResults().size(), 27u * 27u);
    EXPECT_EQ(caster.GetBox(), box);
    EXPECT_FALSE(caster.GetBoxEnlarged());
    // The kept rays sit on the unenlarged box's own grid.
    EXPECT_NEAR(caster.GetRayGrid()[0].x, -1.0f + 1.0f / 27.0f, 1e-4f);
    // Thickness along -y: from depth 1 - 9/16 to 1 - 23/16, times the box's half depth 10.
    EXPECT_NEAR(caster.GetAverageThickness(), 10.0f * (23.0f - 9.0f) / 16.0f, 1e-3f);
    EXPECT_NEAR(caster.GetMeanNormal().y, -1.0f, 1e-5f);
}
