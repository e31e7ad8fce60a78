/*
 * Tests the operations that move voxels between boxes: crop, place, clear, resize and mirror. Most
 * start from Numbered, whose values reveal which voxel and channel a byte came from. Many checks
 * combine operations, such as placing cropped pieces back together, so a fault in Crop can also
 * show up in a test of Place. Boxes are given as position and size, not as two corners.
 */
#include <gtest/gtest.h>

#include "voxels/raster.h"
#include "rastertestutil.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::MakeRaster;
using QvTest::Sample;

// RGB8 with a 15-byte line (one padding byte) catches stride mistakes; every voxel distinct.
Raster Numbered(glm::ivec3 size = {5, 3, 2}) {
    return MakeRaster<uint8_t>(Raster::RGB8, size, 3, [](int x, int y, int z, int c) {
        // In the default size the third channel runs from 201 to 275 and wraps past 255, yet no
        // voxel lands on 0: that would need x + 10 * y + 50 * z = 55, and x stops at 4. The clear
        // test relies on this.
        return static_cast<uint8_t>(1 + x + 10 * y + 50 * z + 100 * c);
    });
}

TEST(RasterGeometryTest, CropCopiesTheBox) {
    const Raster source = Numbered();
    const Raster whole = source.Crop({0, 0, 0}, source.GetSize());
    EXPECT_TRUE(QvTest::SameBytes(whole, source));
    // Even a crop of the whole raster must get its own buffer, unlike a copy of a Raster, which
    // shares it.
    EXPECT_NE(whole.GetBuffer(), source.GetBuffer());

    const Raster box = source.Crop({1, 1, 1}, {3, 2, 1});
    ASSERT_EQ(box.GetSize(), glm::ivec3(3, 2, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(Sample<uint8_t>(box, x, y, 0, c), Sample<uint8_t>(source, x + 1, y + 1, 1, c));
}

TEST(RasterGeometryTest, PlaceWritesOnlyTheBox) {
    Raster target = MakeRaster<uint8_t>(Raster::R8, {5, 1, 1}, 1, [](int, int, int, int) { return 9; });
    const Raster patch = MakeRaster<uint8_t>(Raster::R8, {3, 1, 1}, 1, [](int x, int, int, int) { return 1 + x; });
    target.Place(patch, {1, 0, 0});
    const uint8_t expected[] = {9, 1, 2, 3, 9};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Sample<uint8_t>(target, x, 0, 0), expected[x]);

    // Place after Crop gives the source back, padding included.
    const Raster source = Numbered();
    Raster rebuilt = Raster::ConstructEmpty(Raster::RGB8, source.GetSize());
    // The pieces are 2 and 3 voxels wide, with lines of 8 and 12 bytes, and meet at x = 2 inside
    // 16-byte lines.
    rebuilt.Place(source.Crop({0, 0, 0}, {2, 3, 2}), {0, 0, 0});
    rebuilt.Place(source.Crop({2, 0, 0}, {3, 3, 2}), {2, 0, 0});
    EXPECT_TRUE(QvTest::SameBytes(rebuilt, source));
}

TEST(RasterGeometryTest, RefusedBoxesChangeNothing) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    const Raster original = Numbered();
    Raster target = Numbered();
    const Raster r8 = Raster::ConstructEmpty(Raster::R8, {1, 1, 1});
    const Raster zero = Raster::ConstructEmpty(Raster::RGB8, {0, 1, 1});
    struct Case {
        const char* m_message;
        std::function<void()> m_run;
    };
    // All cases run on the same target, so each relies on the earlier ones having left it alone.
    // The out-of-bounds boxes start at 3 or 4 and end at 6, past the width of 5. The last case has
    // an empty patch and expects no particular message.
    const Case cases[] = {
        {"Can not clear region, out of bounds!", [&] { target.Clear({3, 0, 0}, {3, 1, 1}); }},
        {"negative position or size", [&] { target.Clear({-1, 0, 0}, {1, 1, 1}); }},
        {"Can not place, out of bounds!", [&] { target.Place(Numbered({2, 2, 2}), {4, 0, 0}); }},
        {"negative position or size", [&] { target.Place(Numbered({2, 2, 2}), {0, -1, 0}); }},
        {"Different datatypes!", [&] { target.Place(r8, {0, 0, 0}); }},
        {"Different datatypes!", [&] { target.PlaceResized(r8, {0, 0, 0}, {2, 2, 2}); }},
        {"Can not place, out of bounds!", [&] { target.PlaceResized(Numbered({2, 2, 2}), {4, 0, 0}, {2, 2, 2}); }},
        {"", [&] { target.Place(zero, {0, 0, 0}); }},
    };
    for (const Case& c : cases) {
        // Some messages occur in more than one case, so an old one would hide a missing report.
        log.Clear();
        c.m_run();
        EXPECT_TRUE(log.Contains(c.m_message)) << c.m_message;
        EXPECT_TRUE(QvTest::SameBytes(target, original)) << c.m_message;
    }
    // An out-of-bounds crop reports and gives zeros, reading nothing outside the source.
    log.Clear();
    const Raster cropped = original.Crop({4, 2, 1}, {3, 3, 3});
    EXPECT_TRUE(log.Contains("Can not crop, out of bounds!"));
    ASSERT_EQ(cropped.GetSize(), glm::ivec3(3, 3, 3));
    // Voxel (4, 2, 1) lies inside the source and holds 75 there, so a zero shows that the crop is
    // refused as a whole and not clipped to the overlap.
    EXPECT_EQ(Sample<uint8_t>(cropped, 0, 0, 0), 0);
}

TEST(RasterGeometryTest, ClearZeroesTheBox) {
    Raster r = Numbered();
    r.Clear({1, 1, 0}, {2, 1, 2});
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Position (1, 1, 0) with size (2, 1, 2) covers x = 1 and 2, y = 1 and both
                // planes.
                const bool inside = x >= 1 && x < 3 && y == 1;
                EXPECT_EQ(Sample<uint8_t>(r, x, y, z, 2) == 0, inside) << x << y << z;
            }
}

TEST(RasterGeometryTest, ResizeByNearestNeighbour) {
    const Raster two = MakeRaster<uint16_t>(Raster::R16, {2, 1, 1}, 1, [](int x, int, int, int) { return 10 + x; });
    const Raster four = two.Resize({4, 1, 1});
    // Voxel centres at 0.5 to 3.5 scale by 2 / 4 to 0.25, 0.75, 1.25 and 1.75, which truncate to
    // 0, 0, 1 and 1.
    const uint16_t repeated[] = {10, 10, 11, 11};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Sample<uint16_t>(four, x, 0, 0), repeated[x]);
    // The single centre 0.5 scales by 2 to 1.0, so the second voxel is taken.
    EXPECT_EQ(Sample<uint16_t>(two.Resize({1, 1, 1}), 0, 0, 0), 11);
    EXPECT_EQ(two.Resize({4, 1, 0}).GetDataSize(), 0u);

    // Three axes at once, against the rule written out.
    const Raster source = Numbered({5, 3, 2});
    // x shrinks while y and z grow, so both directions are covered in one call.
    const glm::ivec3 size(3, 7, 4);
    const Raster resized = source.Resize(size);
    // Going from 5 to 3, indices 0, 1 and 2 give about 0.83, 2.5 and 4.17, so voxels 0, 2 and 4
    // are picked.
    auto pick = [](int i, int from, int to) { return int((float(i) + 0.5f) * (float(from) / float(to))); };
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                EXPECT_EQ(Sample<uint8_t>(resized, x, y, z, 1),
                          Sample<uint8_t>(source, pick(x, 5, 3), pick(y, 3, 7), pick(z, 2, 4), 1));

    // PlaceResized writes the same voxels into a box of a larger raster.
    Raster target = Raster::ConstructEmpty(Raster::RGB8, {5, 9, 5});
    // The box ends at 2 + 7 = 9 and 1 + 4 = 5, exactly on the upper y and z borders, which must
    // still be accepted.
    target.PlaceResized(source, {1, 2, 1}, size);
    EXPECT_TRUE(QvTest::SameBytes(target.Crop({1, 2, 1}, size), resized));
    EXPECT_EQ(Sample<uint8_t>(target, 0, 0, 0), 0);

    // Unaligned resize reads and writes tightly packed lines (15 bytes, not 16).
    std::shared_ptr<unsigned char> bytes(new unsigned char[32](), std::default_delete<unsigned char[]>());
    // Only 30 bytes carry data, but the buffer has 32 because the aligned size of this raster is 2
    // * 16.
    for (int i = 0; i < 30; ++i) bytes.get()[i] = static_cast<unsigned char>(i + 1);
    const Raster packed = Raster::ConstructFromData(Raster::RGB8, {5, 2, 1}, bytes);
    const Raster doubled = packed.Resize({10, 2, 1}, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(doubled.GetScanLinePtr(y, 0, false)[3 * x], 1 + 15 * y + 3 * (x / 2)) << x << "," << y;
}

TEST(RasterGeometryTest, MirrorYReversesLinesOfEveryPlane) {
    const Raster source = Numbered();
    const Raster mirrored = source.MirrorY();
    // Lines swap within their own plane: with three lines, 0 and 2 change places and 1 stays.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(Sample<uint8_t>(mirrored, 4, y, z, 2), Sample<uint8_t>(source, 4, 2 - y, z, 2));
    EXPECT_TRUE(QvTest::SameBytes(mirrored.MirrorY(), source));
}

TEST(RasterGeometryTest, FileMappedRasterAssemblesLikeAHeapRaster) {
    const Raster source = Numbered({5, 3, 4});
    Raster mapped = Raster::ConstructEmptyFileMapped(Raster::RGB8, source.GetSize(), "assembled");
    ASSERT_TRUE(mapped.GetBuffer());
    // The two halves meet at z = 2, so the second write starts in the middle of the mapping.
    mapped.Place(source.Crop({0, 0, 0}, {5, 3, 2}), {0, 0, 0});
    mapped.Place(source.Crop({0, 0, 2}, {5, 3, 2}), {0, 0, 2});
    EXPECT_TRUE(QvTest::SameBytes(mapped.Crop({0, 0, 0}, mapped.GetSize()), source));
}

}  // namespace
