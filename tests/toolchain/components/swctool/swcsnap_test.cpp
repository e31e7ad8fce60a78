// The snap's analysis of a 512 x 512 slice: the black slice, discs and spots of known centre and
// radius, the weight of the brightest pixels, slices without a level (radius not finite), and
// rows wider than the slice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "toolchain/components/swctool/swcsnap.h"

namespace {

constexpr int k_side = SnapAnalysis::k_side;

std::vector<uint8_t> Image(const std::function<uint8_t(int column, int row)>& value, size_t stride = k_side) {
    std::vector<uint8_t> image(stride * k_side, 0);
    for (int row = 0; row < k_side; ++row)
        for (int column = 0; column < k_side; ++column) image[size_t(row) * stride + size_t(column)] = value(column, row);
    return image;
}

std::function<uint8_t(int, int)> Disc(int cx, int cy, float radius, uint8_t level) {
    return [=](int column, int row) {
        return std::hypot(float(column - cx), float(row - cy)) <= radius ? level : uint8_t(0);
    };
}

TEST(SnapAnalysis, DiscsGiveTheirCentreAndRadiusWithinAPixel) {
    struct Case {
        const char* name;
        int cx, cy;
        float radius;
        uint8_t level;
    } cases[] = {
        {"centred", 256, 256, 20.0f, 200},
        {"off centre near the tip", 120, 40, 12.0f, 90},
        {"far ahead and wide", 380, 400, 45.0f, 160},
        {"thin", 300, 200, 4.0f, 254},
    };
    SnapAnalysis analysis;
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = Image(Disc(c.cx, c.cy, c.radius, c.level));
        const SnapResult r = analysis.Analyse(image.data(), k_side);
        EXPECT_EQ(r.column, c.cx) << c.name;
        EXPECT_EQ(r.row, c.cy) << c.name;
        ASSERT_TRUE(std::isfinite(r.radius)) << c.name;
        EXPECT_NEAR(r.radius, c.radius, 1.0f) << c.name;
    }
}

TEST(SnapAnalysis, ABlackSliceSnapsToThePatchCentreWithFivePixels) {
    SnapAnalysis analysis;
    const std::vector<uint8_t> black(size_t(k_side) * k_side, 0);
    const SnapResult r = analysis.Analyse(black.data(), k_side);
    EXPECT_EQ(r.column, 256);
    EXPECT_EQ(r.row, 256);
    EXPECT_EQ(r.radius, 5.0f);
}

TEST(SnapAnalysis, SlicesWhereNoRingHasALevelGiveARadiusThatIsNotFinite) {
    // A full-bright disc: 255 lies above every level a ring can take; single bright pixels:
    // more than half of every ring is black.
    SnapAnalysis analysis;
    for (const auto& value : {Disc(200, 300, 30.0f, 255),
                              std::function<uint8_t(int, int)>([](int c, int r) { return uint8_t(c % 7 == 0 && r % 7 == 0 ? 120 : 0); })}) {
        const std::vector<uint8_t> image = Image(value);
        EXPECT_FALSE(std::isfinite(analysis.Analyse(image.data(), k_side).radius));
    }
}

TEST(SnapAnalysis, TheBrightestPixelsLeadTheCentre) {
    // A dim wide disc on the left, one small full-bright spot on the right: v^4 weights pull the
    // centre almost onto the spot (a linear weighting would leave it at 118, near the disc).
    SnapAnalysis analysis;
    const auto dim = Disc(100, 256, 30.0f, 40);
    const auto bright = Disc(400, 256, 3.0f, 255);
    const std::vector<uint8_t> image = Image([&](int c, int r) { return std::max(dim(c, r), bright(c, r)); });
    const SnapResult result = analysis.Analyse(image.data(), k_side);
    EXPECT_GT(result.column, 370);
    EXPECT_EQ(result.row, 256);
}

TEST(SnapAnalysis, WideRowsAreReadByTheirStrideAndTheTablesAreReused) {
    SnapAnalysis analysis;
    const std::vector<uint8_t> wide = Image(Disc(150, 350, 15.0f, 180), 520);
    const std::vector<uint8_t> narrow = Image(Disc(150, 350, 15.0f, 180));
    // Analysed in turn with a different image between: nothing of one call leaks into the next.
    const SnapResult a = analysis.Analyse(wide.data(), 520);
    const std::vector<uint8_t> other = Image(Disc(40, 40, 30.0f, 100));
    analysis.Analyse(other.data(), k_side);
    const SnapResult b = analysis.Analyse(narrow.data(), k_side);
    EXPECT_EQ(a.column, b.column);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(analysis.Analyse(nullptr, k_side).radius, 5.0f) << "no image: the patch centre";
}

}  // namespace
