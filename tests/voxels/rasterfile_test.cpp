/*
 * Writes rasters to disk with Export, reads them back with Import, and then feeds Import damaged
 * copies of good files. The damage is done by patching integers at fixed offsets: type at 0,
 * extents at 4, 8 and 12, byte size at 16 and the first block length at 20. A change to the file
 * layout therefore has to be followed here. Every refusal must leave the target raster as it was
 * and log something.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "voxels/raster.h"
#include "rastertestutil.h"
#include "support/testsupport.h"

namespace {

Raster Pattern(Raster::DataType type, glm::ivec3 size) {
    Raster r = Raster::ConstructEmpty(type, size);
    // Runs over the whole data size, so padding bytes get values too and have to survive the round
    // trip.
    for (size_t i = 0; i < r.GetDataSize(); ++i) r.GetBuffer().get()[i] = static_cast<unsigned char>(i * 31 / 7);
    return r;
}

// Overwrites four bytes in place without growing the string, so offset + 4 must not exceed its
// size. memcpy also copes with unaligned offsets.
void PutInt(std::string& bytes, size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); }

TEST(RasterFileTest, ExportImportRoundTrips) {
    QvTest::ScratchDir dir;
    for (Raster::DataType type : {Raster::RGB8, Raster::R16, Raster::RGBAF, Raster::RGBHF}) {
        // The zero width checks that a raster without data can be exported and imported as well.
        for (glm::ivec3 size : {glm::ivec3(5, 3, 2), glm::ivec3(0, 3, 2), glm::ivec3(64, 64, 4)}) {
            const std::string path = (dir / "block.raster").string();
            const Raster source = Pattern(type, size);
            ASSERT_TRUE(source.Export(path));
            // No file with the .tmp suffix may remain next to a finished export.
            EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
            // Starts with another type and size, so the comparison passes only if Import replaces
            // both.
            Raster back = Raster::ConstructEmpty(Raster::R8, {1, 1, 1});
            ASSERT_TRUE(back.Import(path));
            EXPECT_TRUE(QvTest::SameBytes(back, source)) << type;
        }
    }
    // The header layout: type, x, y, z, byte size.
    const std::string bytes = QvTest::ReadFileBytes(dir / "block.raster");
    int32_t header[5];
    std::memcpy(header, bytes.data(), 20);
    EXPECT_EQ(header[0], Raster::RGBHF);
    EXPECT_EQ(header[1], 64);
    // The stored size is that of the uncompressed voxels: 64 * 6 = 384 bytes a line, already a
    // multiple of four, times 256 lines gives 98304.
    EXPECT_EQ(header[4], 64 * 6 * 64 * 4);
}

TEST(RasterFileTest, ImportRefusesDamagedFiles) {
    QvTest::ScratchDir dir;
    QvTest::DialogScript dialogs;
    const Raster source = Raster::ConstructEmpty(Raster::RGB8, {15, 9, 4});  // compresses well
    const std::string path = (dir / "good.raster").string();
    ASSERT_TRUE(source.Export(path));
    const std::string good = QvTest::ReadFileBytes(path);
    const Raster rawSource = Raster::ConstructEmpty(Raster::R8, {1, 1, 1});  // stored raw (-1)
    ASSERT_TRUE(rawSource.Export((dir / "raw.raster").string()));
    const std::string raw = QvTest::ReadFileBytes(dir / "raw.raster");

    struct Case {
        const char* m_name;
        std::string m_bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"short header", good.substr(0, 12)},
        {"no payload", good.substr(0, 20)},
        {"cut payload", good.substr(0, good.size() - 3)},
        {"short raw payload", raw.substr(0, raw.size() - 1)},
    };
    // Each variant is patched in its own copy of base, so the damage doesn't add up from case to
    // case.
    auto edited = [&](const char* name, size_t offset, int32_t value, const std::string& base) {
        std::string bytes = base;
        PutInt(bytes, offset, value);
        cases.push_back({name, bytes});
    };
    edited("type 20", 0, 20, good);
    edited("type -1", 0, -1, good);
    edited("negative width", 4, -5, good);
    edited("huge depth", 12, 0x7fffffff, good);
    edited("byte size disagrees", 16, 95, good);
    edited("size and byte size both grown", 12, 3, good);
    edited("raw payload claims more", 12, 400, raw);
    edited("block length past the end", 20, 100000, good);
    int32_t blockLength = 0;
    std::memcpy(&blockLength, &good[20], 4);
    // Keeps the length positive after two is taken off below; otherwise that case would test a
    // nonsense length instead of a short block.
    ASSERT_GT(blockLength, 2);
    // File and length field shrink by the same two bytes, so the length still fits the file and
    // only the block's content can give the damage away.
    edited("block cut short", 20, blockLength - 2, good.substr(0, good.size() - 2));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // A new recorder for each case, so that an earlier message can't satisfy the check at the
        // end.
        QvTest::LogRecorder log;
        const std::string damaged = (dir / "damaged.raster").string();
        QvTest::WriteFileBytes(damaged, c.m_bytes);
        Raster target = Pattern(Raster::R16, {2, 2, 2});
        // Keeps the old buffer alive, so a new buffer can't land on the same address and make the
        // pointer comparison pass by chance.
        const Raster before = target;
        EXPECT_FALSE(target.Import(damaged));
        EXPECT_EQ(target.GetBuffer(), before.GetBuffer());
        EXPECT_EQ(target.GetSize(), glm::ivec3(2, 2, 2));
        EXPECT_EQ(target.GetDataType(), Raster::R16);
        EXPECT_FALSE(log.Text().empty());
    }

    Raster untouched;
    EXPECT_FALSE(untouched.Import((dir / "missing.raster").string()));
}

TEST(RasterFileTest, ExportToAMissingFolderFails) {
    QvTest::ScratchDir dir;
    QvTest::LogRecorder log;
    // Export must report failure here and not create the missing folders.
    EXPECT_FALSE(Pattern(Raster::R8, {2, 2, 2}).Export((dir / "no" / "such" / "x.raster").string()));
    EXPECT_TRUE(log.Contains("Could not create"));
}

}  // namespace
