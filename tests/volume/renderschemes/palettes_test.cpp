/*
 * Loads small PNG files written on the spot and checks which palettes end up in the static tables
 * of RenderSchemes, under which identifier and with which pixels. The tables belong to the whole
 * program, so the fixture sets their contents aside and starts each test with empty ones. That is
 * what lets the tests compare exact table sizes. Files go to a scratch folder, or to a scratch
 * home when the user's folder is scanned.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "voxels/imagefixtures.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/sha256.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// The palette tables emptied for one test and restored after it.
class PaletteFilesTest : public ::testing::Test {
protected:
    // The members are copies, taken in the initialiser list before the body clears the originals.
    // Holding references instead would leave nothing to restore.
    PaletteFilesTest()
        : m_palettes(RenderSchemes::GetPalettes()), m_rasters(RenderSchemes::GetPaletteRaster()) {
        RenderSchemes::GetPalettes().clear();
        RenderSchemes::GetPaletteRaster().clear();
    }
    ~PaletteFilesTest() override {
        RenderSchemes::GetPalettes() = m_palettes;
        RenderSchemes::GetPaletteRaster() = m_rasters;
    }
    std::string Path(const std::string& name) { return (m_dir / name).string(); }

    QvTest::ScratchDir m_dir;
    RenderSchemes::PaletteMap m_palettes;
    RenderSchemes::RasterMap m_rasters;
};

const std::vector<uint8_t> k_rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};  // 1 x 4

TEST_F(PaletteFilesTest, IdentifiersAreTheDigestOfThePixelsAndCollapseCopies) {
    ASSERT_TRUE(QvTest::WritePng(Path("a.png"), 1, 4, PNG_COLOR_TYPE_RGB, 8, k_rgb));
    ASSERT_TRUE(QvTest::WritePng(Path("b.png"), 1, 4, PNG_COLOR_TYPE_RGB, 8, k_rgb));
    EXPECT_TRUE(RenderSchemes::LoadPalettePNG(Path("a.png")));
    EXPECT_TRUE(RenderSchemes::LoadPalettePNG(Path("b.png")));
    // The digest covers the 12 bytes of the source image, not the stretched raster that is stored.
    // Both files hold the same pixels, so the second load adds no entry.
    const std::string id = sha256(k_rgb.data(), k_rgb.size());
    ASSERT_EQ(RenderSchemes::GetPaletteRaster().size(), 1u);
    EXPECT_EQ(RenderSchemes::GetPalettes().size(), 1u);
    const Raster& raster = RenderSchemes::GetPaletteRaster().at(id);
    EXPECT_EQ(raster.GetDataType(), Raster::RGB8);
    // Four source rows are stretched to 255. Row 254 comes from the last one, (10, 20, 30), whose
    // blue is the 30 checked below.
    EXPECT_EQ(raster.GetSize(), glm::ivec3(1, 255, 1));
    EXPECT_EQ(raster.GetScanLinePtr(0, 0)[0], 255);    // first source row at the top
    EXPECT_EQ(raster.GetScanLinePtr(254, 0)[2], 30);  // last source row at the bottom
}

TEST_F(PaletteFilesTest, OtherLayoutsAreConvertedOrRefused) {
    // Grey and indexed images become RGB; their identifier is that of the converted pixels.
    ASSERT_TRUE(QvTest::WritePng(Path("grey.png"), 2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}));
    EXPECT_TRUE(RenderSchemes::LoadPalettePNG(Path("grey.png")));
    const std::vector<uint8_t> greyRGB = {7, 7, 7, 200, 200, 200};
    EXPECT_EQ(RenderSchemes::GetPaletteRaster().count(sha256(greyRGB.data(), greyRGB.size())), 1u);

    // The pixels are indices 1 and 0, so the second colour of the table comes out first: 40 50 60,
    // then 1 2 3.
    ASSERT_TRUE(QvTest::WritePng(Path("indexed.png"), 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0},
                                 {{1, 2, 3}, {40, 50, 60}}));
    EXPECT_TRUE(RenderSchemes::LoadPalettePNG(Path("indexed.png")));
    const std::vector<uint8_t> indexedRGB = {40, 50, 60, 1, 2, 3};
    EXPECT_EQ(RenderSchemes::GetPaletteRaster().count(sha256(indexedRGB.data(), indexedRGB.size())), 1u);

    // 16-bit samples keep their depth, in host order in the raster.
    const std::vector<uint8_t> deep = {0x12, 0x34, 0, 0, 0, 0, 0xff, 0xff};  // 1 x 1 RGBA16
    ASSERT_TRUE(QvTest::WritePng(Path("deep.png"), 1, 1, PNG_COLOR_TYPE_RGBA, 16, deep));
    EXPECT_TRUE(RenderSchemes::LoadPalettePNG(Path("deep.png")));
    // PNG stores 16-bit samples high byte first, and the identifier is the digest of the bytes in
    // that order. It is therefore the same on any host, although the raster holds the samples in
    // host order.
    const Raster& raster = RenderSchemes::GetPaletteRaster().at(sha256(deep.data(), deep.size()));
    EXPECT_EQ(raster.GetDataType(), Raster::RGBA16);
    uint16_t first = 0;
    // Copied rather than read through a cast pointer, which would break the aliasing and alignment
    // rules.
    std::memcpy(&first, raster.GetScanLinePtr(0, 0), 2);
    EXPECT_EQ(first, 0x1234);

    // Damaged and foreign files are refused with a log line.
    QvTest::WriteFileBytes(m_dir / "garbage.png", "\x89PNG\r\n\x1a\nnot really");
    std::string truncated = QvTest::ReadFileBytes(m_dir / "grey.png");
    // Half of a file that loaded above: the start is valid and the image breaks off later.
    truncated.resize(truncated.size() / 2);
    QvTest::WriteFileBytes(m_dir / "truncated.png", truncated);
    QvTest::LogRecorder log;
    const size_t before = RenderSchemes::GetPaletteRaster().size();
    EXPECT_FALSE(RenderSchemes::LoadPalettePNG(Path("garbage.png")));
    EXPECT_FALSE(RenderSchemes::LoadPalettePNG(Path("truncated.png")));
    EXPECT_FALSE(RenderSchemes::LoadPalettePNG(Path("missing.png")));
    // A refused file must leave no entry behind, not even a partly read one.
    EXPECT_EQ(RenderSchemes::GetPaletteRaster().size(), before);
    EXPECT_TRUE(log.Contains("garbage.png not a readable PNG image"));
    EXPECT_TRUE(log.Contains("missing.png cannot be opened"));
}

TEST_F(PaletteFilesTest, TheUserFolderIsScannedForPngExtensionsInAnyCase) {
    // Created before the path is asked for, so that the scratch home is already in place.
    QvTest::ScratchHome home;
    const fs::path folder = KZ::FileSystem::GetAbsolutePath("", KZ::Location::UserPictures) / "QvistorColorMaps";
    RenderSchemes::LoadPalettes();  // makes the folder
    ASSERT_TRUE(fs::is_directory(folder));
    ASSERT_TRUE(QvTest::WritePng((folder / "map.PNG").string(), 1, 4, PNG_COLOR_TYPE_RGB, 8, k_rgb));
    // The content is a valid PNG, so only its extension can keep this file out. The single entry
    // expected below shows that it was passed over.
    ASSERT_TRUE(QvTest::WritePng((folder / "map.jpg").string(), 2, 1, PNG_COLOR_TYPE_GRAY, 8, {1, 2}));
    RenderSchemes::LoadPalettes();
    ASSERT_EQ(RenderSchemes::GetPaletteRaster().size(), 1u);
    EXPECT_EQ(RenderSchemes::GetPaletteRaster().begin()->first, sha256(k_rgb.data(), k_rgb.size()));
}

}  // namespace
