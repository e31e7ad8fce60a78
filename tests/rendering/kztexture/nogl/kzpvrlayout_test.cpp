/*
 * Feeds PVR files built in memory to PVRReader::ReadLayout and checks the level, face, offset and
 * size of the surfaces it lists. PVRFixture supplies the header and metadata bytes, and filler
 * characters stand for the texels, since only their number matters here. Accepted files must give
 * exact layouts; refused ones must give an error text and no surfaces.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rendering/kztexture/pvrfixture.h"
#include "rendering/kztexture/kzpvrreader.h"

namespace {

using KZ::PVRLayout;
using KZ::PVRReader;
using QvTest::PVRFixture;

KZ::FileHandle MemoryHandle(const std::string& bytes) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), "test.pvr");
}

// Describes a square texture stored as 4 by 4 texel blocks of 8 bytes each. No texels are added;
// the caller appends them after Header().
PVRFixture BC1(uint32_t side, uint32_t mipmaps) {
    PVRFixture f;
    f.formatLow = 7;
    f.formatHigh = 0;
    f.width = f.height = side;
    f.mipmaps = mipmaps;
    return f;
}

TEST(PVRLayoutTest, BC1MipChainHasTheSpecifiedLevelSizes) {
    const PVRFixture f = BC1(256, 9);
    // A level takes 8 bytes for each started block: side 256 gives 64 * 64 * 8 = 32768, and side 4
    // gives 8. Sides 2 and 1 still need one whole block, hence three levels of 8 bytes.
    const std::string file = f.Header() + std::string(32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8, 'x');
    PVRLayout layout;
    std::string error;
    ASSERT_TRUE(PVRReader::ReadLayout(MemoryHandle(file), layout, error)) << error;
    EXPECT_EQ(layout.levelCount, 9);
    std::vector<uint64_t> sizes;
    for (const auto& s : layout.surfaces) sizes.push_back(s.size);
    EXPECT_EQ(sizes, (std::vector<uint64_t>{32768, 8192, 2048, 512, 128, 32, 8, 8, 8}));
    // Without metadata the texels start right after the header, whose 13 fields of 4 bytes make
    // 52.
    EXPECT_EQ(layout.surfaces.front().offset, 52u);
    EXPECT_EQ(layout.surfaces.back().width, 1);
}

TEST(PVRLayoutTest, CubeMapFacesComeLevelByLevelAfterTheMetadata) {
    PVRFixture f;
    f.formatLow = 11;
    f.formatHigh = 0;
    f.width = f.height = 8;
    f.faces = 6;
    f.mipmaps = 2;
    f.metadata = std::string(20, 'm');
    // Six faces of 8 by 8 take 64 bytes each, then six of 4 by 4 take 16 each, which is 16 bytes a
    // block.
    const std::string file = f.Header() + std::string(6 * 64 + 6 * 16, 'x');
    PVRLayout layout;
    std::string error;
    ASSERT_TRUE(PVRReader::ReadLayout(MemoryHandle(file), layout, error)) << error;
    EXPECT_TRUE(layout.cubeMap);
    ASSERT_EQ(layout.surfaces.size(), 12u);
    uint64_t offset = 52 + 20;
    // The face index runs fastest. Surface 7 is level 1, face 1: level 1 starts at 72 + 6 * 64 =
    // 456, so its offset is 472.
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(layout.surfaces[i].level, static_cast<int>(i / 6));
        EXPECT_EQ(layout.surfaces[i].face, static_cast<int>(i % 6));
        EXPECT_EQ(layout.surfaces[i].offset, offset);
        offset += layout.surfaces[i].size;
    }
}

TEST(PVRLayoutTest, WidthOneUploadsOnlyTheFirstLevel) {
    PVRFixture f;
    f.width = 1;
    f.height = 4;
    f.mipmaps = 3;
    PVRLayout layout;
    std::string error;
    // The 16 bytes cover just the first level, 1 * 4 texels of 4 bytes. The header announces three
    // levels, so success shows that the dropped ones need not be present in the file.
    ASSERT_TRUE(PVRReader::ReadLayout(MemoryHandle(f.Header() + std::string(16, 'x')), layout, error)) << error;
    EXPECT_EQ(layout.levelCount, 1);
    EXPECT_EQ(layout.surfaces.size(), 1u);
}

TEST(PVRLayoutTest, DamagedAndUnsupportedHeadersAreRefused) {
    const PVRFixture good = [] {
        PVRFixture f;
        f.width = f.height = 4;
        f.mipmaps = 3;
        return f;
    }();
    // The exact texel bytes of a full 4 by 4 chain at 4 bytes a texel: 64, 16 and 4, together 84.
    // One byte less must already be refused.
    const std::string data(64 + 16 + 4, 'x');
    // Each case changes one aspect of the good file. A metadata size of 1, for example, leaves 83
    // bytes for the 84 needed, and a fourth level goes past the 1 by 1 end of the chain.
    const struct {
        const char* name;
        std::function<void(PVRFixture&)> change;
        size_t dataBytes;
    } cases[] = {
        {"good", [](PVRFixture&) {}, data.size()},
        {"truncated texels", [](PVRFixture&) {}, data.size() - 1},
        {"no texels", [](PVRFixture&) {}, 0},
        {"wrong magic", [](PVRFixture& f) { f.version = 0x50565203; }, data.size()},
        {"flags", [](PVRFixture& f) { f.flags = 1; }, data.size()},
        {"compressed PVRTC", [](PVRFixture& f) { f.formatHigh = 0, f.formatLow = 2; }, data.size()},
        {"colour space", [](PVRFixture& f) { f.colourSpace = 2; }, data.size()},
        {"channel type", [](PVRFixture& f) { f.channelType = 1; }, data.size()},
        {"depth", [](PVRFixture& f) { f.depth = 2; }, data.size()},
        {"surfaces", [](PVRFixture& f) { f.surfaces = 0; }, data.size()},
        {"faces", [](PVRFixture& f) { f.faces = 2; }, data.size()},
        {"zero width", [](PVRFixture& f) { f.width = 0; }, data.size()},
        {"oversized", [](PVRFixture& f) { f.width = f.height = 0x40000000; }, data.size()},
        {"no levels", [](PVRFixture& f) { f.mipmaps = 0; }, data.size()},
        {"more levels than the chain", [](PVRFixture& f) { f.mipmaps = 4; }, data.size()},
        {"huge mip count", [](PVRFixture& f) { f.mipmaps = 0xFFFFFFFF; }, data.size()},
        {"metadata past the end", [](PVRFixture& f) { f.metadataSizeField = 100000; }, data.size()},
        {"metadata leaves no room", [](PVRFixture& f) { f.metadataSizeField = 1; }, data.size()},
        {"non-square cube", [](PVRFixture& f) { f.faces = 6, f.height = 2; }, data.size()},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one change from reaching the next.
        PVRFixture f = good;
        c.change(f);
        const std::string file = f.Header() + std::string(c.dataBytes, 'x');
        PVRLayout layout;
        std::string error;
        const bool ok = PVRReader::ReadLayout(MemoryHandle(file), layout, error);
        // Only the unchanged file may pass; it also proves that the others fail because of their
        // change.
        EXPECT_EQ(ok, std::string(c.name) == "good") << c.name << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_TRUE(layout.surfaces.empty()) << c.name;
        }
    }
    PVRLayout layout;
    std::string error;
    // One byte short of a whole header.
    EXPECT_FALSE(PVRReader::ReadLayout(MemoryHandle(good.Header().substr(0, 51)), layout, error));
    EXPECT_FALSE(PVRReader::ReadLayout(KZ::FileHandle(), layout, error));
}

}  // namespace
