// The processor climb and detection merging: maxima found from seeds, bright enough ones
// kept, repeats and overlapping detections folded into weighted centroids whatever the
// order of the input.
#include "pointannotations/autocounting/climber.h"

#include <algorithm>
#include <random>
#include <tuple>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include "voxels/raster.h"

namespace {

// Writes one byte per voxel of an 8-bit raster. The parameter is a plain function pointer, so a
// lambda passed here must capture nothing.
Raster Image(const glm::ivec3& size, uint8_t (*value)(const glm::ivec3&)) {
    Raster r = Raster::ConstructEmpty(Raster::R8, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) r.GetScanLinePtr(y, z)[x] = value({x, y, z});
    return r;
}

bool Less(const glm::vec3& a, const glm::vec3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); }

TEST(Climber, ClimbsToMaximaAndKeepsTheBrightOnes) {
    // A cone peaking at (10, 6, 5) with 200, a dim bump at (3, 3, 3), a plateau of 150 at
    // x 20..22 (odd sizes keep its mean on a voxel).
    auto value = [](const glm::ivec3& p) -> uint8_t {
        // The cone loses 20 per voxel: it falls below 128 about 3.6 voxels from its peak and
        // reaches 0 at 10, just where the plateau begins.
        const float cone = 200.0f - 20.0f * glm::length(glm::vec3(p - glm::ivec3(10, 6, 5)));
        const float dim = 100.0f - 30.0f * glm::length(glm::vec3(p - glm::ivec3(3, 3, 3)));
        const bool plateau = p.x >= 20 && p.x <= 22 && p.y >= 5 && p.y <= 7 && p.z >= 4 && p.z <= 6;
        // The 0.0f entry keeps the result from going negative, which the cast to uint8_t could not
        // represent.
        return uint8_t(std::max({cone, dim, plateau ? 150.0f : 0.0f, 0.0f}));
    };
    const Raster image = Image({26, 12, 10}, value);
    struct Case {
        glm::ivec3 seed;
        glm::ivec3 reached;
    };
    // The last seed needs two steps: its window holds only y 5..6 of the plateau, whose mean 5.5
    // rounds up to 6, and from there the whole plateau is in view and the point stays. The third
    // seed depends on a narrow margin: the cone reaches about 98 inside its window, just under the
    // bump's 100, so a flatter cone would pull the climb away.
    const Case cases[] = {{{8, 6, 5}, {10, 6, 5}}, {{12, 8, 3}, {10, 6, 5}}, {{3, 4, 2}, {3, 3, 3}},
                          {{21, 4, 6}, {21, 6, 5}}};
    for (const Case& c : cases) {
        const glm::ivec3 got = Climber::Climb(image, c.seed, glm::ivec3(2));
        EXPECT_EQ(got, c.reached) << c.seed.x << "," << c.seed.y << "," << c.seed.z;
    }
    // Voxel centres in model space around the tile's centre; the dim bump yields nothing.
    const Climber climber(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(2.0f));
    const std::vector<glm::vec3> found = climber.RunCPU(image, glm::vec3(100.0f, 0.0f, 0.0f), glm::vec3(1.0f));
    ASSERT_FALSE(found.empty());
    // With half the size being (13, 6, 5), this gives (98.75, 0.25, 1). These numbers are exact in
    // binary, so the count below can compare with ==.
    const glm::vec3 peak = (glm::vec3(10.5f, 6.5f, 5.5f) - glm::vec3(13.0f, 6.0f, 5.0f)) * glm::vec3(0.5f, 0.5f, 2.0f) +
                           glm::vec3(100.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::count(found.begin(), found.end(), peak) >= 2) << "several seeds reach the peak";
    // The bump's voxel would land at x = 3.5 - 13, halved, plus 100 = 95.25, while the cone's peak
    // is at 98.75 and the plateau's middle at 104.25.
    for (const glm::vec3& p : found) EXPECT_GT(p.x, 98.0f) << "nothing of the dim bump";

    const Raster dark = Image({16, 16, 16}, [](const glm::ivec3&) -> uint8_t { return 127; });
    EXPECT_TRUE(climber.RunCPU(dark, glm::vec3(0.0f), glm::vec3(1.0f)).empty()) << "below 128 everywhere";
}

// The climb of one seed as the algorithm states it: the window's largest value, then the
// rounded mean of the positions that hold it, until the point stays or 200 steps are taken.
glm::ivec3 PlainClimb(const Raster& r, glm::ivec3 p, const glm::ivec3& sp) {
    const glm::ivec3 size = r.GetSize();
    for (int k = 0;; ++k) {
        // The window is half open and clipped to the raster: a seed at 0 with spacing 2 reads
        // voxels 0 to 2. It contains p itself, so the count below is at least 1 as long as the
        // seed lies inside.
        const glm::ivec3 lo = glm::max(glm::ivec3(0), p - sp), hi = glm::min(size, p + sp + 1);
        int best = -1;
        for (int z = lo.z; z < hi.z; ++z)
            for (int y = lo.y; y < hi.y; ++y)
                for (int x = lo.x; x < hi.x; ++x) best = std::max(best, int(r.GetScanLinePtr(y, z)[x]));
        glm::dvec3 sum(0.0);
        int count = 0;
        for (int z = lo.z; z < hi.z; ++z)
            for (int y = lo.y; y < hi.y; ++y)
                for (int x = lo.x; x < hi.x; ++x)
                    if (r.GetScanLinePtr(y, z)[x] == best) {
                        sum += glm::dvec3(x, y, z);
                        ++count;
                    }
        // Halves round up. The mean may fall on a voxel that does not hold the maximum: equal
        // maxima at x 4 and 8 lead to 6. Brightness must therefore be read at the returned voxel,
        // not taken from the window.
        const glm::ivec3 q = glm::ivec3(glm::floor(sum / double(count) + 0.5));
        if (q == p || k >= 200) return q;
        p = q;
    }
}

TEST(Climber, EverySeedClimbsAsTheAlgorithmSays) {
    // Sparse bright blobs (some cut by the faces, where windows are clipped) over a background
    // of zeros with a few dim specks: seeds far from everything need not climb, and those
    // skipped must be exactly those that would have found nothing.
    std::mt19937 random(5);
    Raster image = Raster::ConstructEmpty(Raster::R8, {32, 28, 20});
    const glm::ivec3 size = image.GetSize();
    // Draws a point from the volume widened by the margin on each side. Each call advances the
    // shared generator, so adding or reordering calls changes the whole image.
    auto inside = [&](int margin) {
        glm::ivec3 p;
        for (int a = 0; a < 3; ++a) p[a] = std::uniform_int_distribution<int>(-margin, size[a] - 1 + margin)(random);
        return p;
    };
    for (int blob = 0; blob < 7; ++blob) {
        const glm::ivec3 c = inside(2);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const float d = glm::length(glm::vec3(glm::ivec3(x, y, z) - c));
                    uint8_t& v = image.GetScanLinePtr(y, z)[x];
                    // Taking the maximum makes overlapping blobs independent of their order and
                    // keeps the value from going negative. A blob falls below 128 about 3.07
                    // voxels from its centre.
                    v = uint8_t(std::max(float(v), 220.0f - 30.0f * d));
                }
    }
    for (int speck = 0; speck < 20; ++speck) {
        const glm::ivec3 p = inside(0);
        // A speck replaces the value already there, so it can also dent a blob or form a peak of
        // its own.
        image.GetScanLinePtr(p.y, p.z)[p.x] = uint8_t(std::uniform_int_distribution<int>(1, 255)(random));
    }
    for (const float kernel : {1.0f, 2.0f, 3.0f, 5.0f}) {
        const Climber climber(glm::vec3(1.0f), glm::vec3(kernel));
        const glm::ivec3 sp = Climber::Spacing(glm::vec3(kernel), glm::vec3(1.0f));
        std::vector<glm::vec3> want;
        // The results are compared unsorted, so x must be the outermost loop and z the innermost,
        // as in RunCPU. Seeds in a partial last cell count too: with spacing 5 and 32 voxels, x
        // runs from 0 to 30.
        for (int x = 0; x < size.x; x += sp.x)
            for (int y = 0; y < size.y; y += sp.y)
                for (int z = 0; z < size.z; z += sp.z) {
                    const glm::ivec3 q = PlainClimb(image, {x, y, z}, sp);
                    if (image.GetScanLinePtr(q.y, q.z)[q.x] >= 128)
                        want.push_back(glm::vec3(q) + 0.5f - glm::vec3(size) * 0.5f);
                }
        // Without this check, two empty lists would pass as equal.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(climber.RunCPU(image, glm::vec3(0.0f), glm::vec3(1.0f)), want) << "kernel " << kernel;
    }
}

TEST(Climber, SpacingAndOverlapWeights) {
    // The quotients 0.3, 2.5 and 2.25 become 1, 2 and 2: the fraction is dropped and the result is
    // at least one voxel.
    EXPECT_EQ(Climber::Spacing(glm::vec3(0.3f, 5.0f, 9.0f), glm::vec3(1.0f, 2.0f, 4.0f)), glm::ivec3(1, 2, 2));
    EXPECT_EQ(Climber::OverlapWeight(0.0f, 3.0f), 1.0f);
    EXPECT_EQ(Climber::OverlapWeight(6.0f, 3.0f), 0.0f);
    // Two spheres of radius r whose centres are r apart share 5/16 of one sphere's volume; divided
    // by their union of 27/16, that is 5/27, about 0.185.
    EXPECT_NEAR(Climber::OverlapWeight(3.0f, 3.0f), 0.185f, 0.001f);
    EXPECT_GT(Climber::OverlapWeight(1.0f, 3.0f), Climber::OverlapWeight(2.0f, 3.0f));
}

TEST(Climber, MergeTable) {
    const glm::vec3 a(0.0f), far(10.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::vector<glm::vec3> input;
        std::vector<glm::vec3> expected;
    };
    // The kernel is 3, so 2r is 6. Three points at 0 and one at 0.3 give 0.3 / 4 = 0.075, where a
    // mean that ignored the repeats would give 0.15.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"repeats fold into one", {a, a, a}, {a}},
        {"2r or more apart stay apart", {a, glm::vec3(6.0f, 0.0f, 0.0f)}, {a, glm::vec3(6.0f, 0.0f, 0.0f)}},
        {"0.1 r apart: the centroid weighted by counts", {a, a, a, glm::vec3(0.3f, 0.0f, 0.0f)},
         {glm::vec3(0.075f, 0.0f, 0.0f)}},
        {"two objects with their repeats", {far, a, far, glm::vec3(0.0f, 0.3f, 0.0f), far},
         {glm::vec3(0.0f, 0.15f, 0.0f), far}},
    };
    for (const Case& c : cases) {
        Climber climber(glm::vec3(1.0f), glm::vec3(3.0f));
        std::vector<glm::vec3> got = climber.MergeDetections(c.input);
        // Both lists are sorted because this table checks which points come out, not their order.
        std::sort(got.begin(), got.end(), Less);
        std::vector<glm::vec3> expected = c.expected;
        std::sort(expected.begin(), expected.end(), Less);
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(glm::distance(got[i], expected[i]), 1e-5f) << c.name;
        EXPECT_EQ(climber.GetProgress(), 1.0f) << c.name << ": each merge ends at 1";
    }
}

TEST(Climber, MergingDoesNotDependOnInputOrder) {
    // Dense clusters: many detections, overlapping chains, repeats.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.0f, 20.0f);
    std::vector<glm::vec3> detections;
    // C++ does not fix the order in which the three draws are evaluated, so the points may differ
    // between compilers. The checks below compare only results for the same points.
    for (int i = 0; i < 400; ++i) detections.emplace_back(coordinate(random), coordinate(random), coordinate(random) * 0.2f);
    for (int i = 0; i < 100; ++i) detections.push_back(detections[size_t(i) * 3]);
    // One climber serves all the merges, so a result that depended on what an earlier call left
    // behind would also show.
    Climber climber(glm::vec3(1.0f), glm::vec3(2.0f));
    const std::vector<glm::vec3> first = climber.MergeDetections(detections);
    EXPECT_FALSE(first.empty());
    EXPECT_LT(first.size(), detections.size());
    for (int round = 0; round < 5; ++round) {
        std::shuffle(detections.begin(), detections.end(), random);
        // The comparison is exact, in values and in order, so even a sum taken in another order
        // could fail it by its last bit.
        EXPECT_EQ(climber.MergeDetections(detections), first) << "the same points in the same order";
    }
    // A kernel below one voxel still merges with a radius of one voxel.
    Climber small(glm::vec3(1.0f), glm::vec3(0.2f));
    EXPECT_EQ(small.GetKernel(), glm::vec3(1.0f));
    // The points are 0.5 apart. With the radius of 0.2 as given, 2r would be 0.4 and they would
    // stay two; with the radius raised to 1 they merge.
    EXPECT_EQ(small.MergeDetections({glm::vec3(0.0f), glm::vec3(0.5f, 0.0f, 0.0f)}).size(), 1u);
}

}  // namespace
