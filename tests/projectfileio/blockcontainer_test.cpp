/*
 * Pins the byte layout of block storage from the inside out: the record around a block, the
 * payload within it, and a finished container file with its index table at the end. The record and
 * payload tests work in memory: they write or encode through the library, look at fixed offsets,
 * then read back and compare with the input. Damaged or oversized input must be refused rather
 * than decoded. The container test adds blocks to a project, finishes the conversion, closes it
 * and parses the raw file without the library's reader.
 */
#include "projectfileio/blockcontainer.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <memory>
#include <vector>

#include "blockstoretestsupport.h"
#include "projectfileio/record.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::BlockRecordHeader;

// Copies instead of casting the pointer, because an offset need not be aligned for T. It reads in
// the machine's byte order and does not check bounds, so check the size of the bytes first.
template <typename T>
T At(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Keep the string alive while the handle is in use. A temporary passed here lasts until the end of
// the full expression, which covers the read it is made for.
KZ::FileHandle MemoryOver(const std::string& bytes) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), {});
}

// The size adds up as 4 bytes of start marker, four 4-byte fields, 1008 bytes of data and 4 bytes
// of end marker. The data is itself an 8-byte prefix and 1000 compressed bytes.
TEST(BlockRecordTest, RecordOfAThousandByteCompressedBlockIs1032Bytes) {
    // A 64^3 16-bit block (u = 524288) that LZ4 took to 1000 bytes.
    std::string payload(1008, '\x5A');
    const int32_t prefix[2] = {1000, 524288};
    // The prefix holds the compressed size and then the raw size. The remaining bytes are filler,
    // which this test stores and compares but does not decode.
    std::memcpy(payload.data(), prefix, 8);
    BlockRecordHeader header;
    header.dataSize = 1008;
    header.timepoint = 1;
    header.pyramidPath = 9;
    header.flags = 0;
    // The test keeps its own pointer to the file so that it can look at the written bytes behind
    // the handle.
    auto file = std::make_shared<KZ::MemoryFileAppenable>();
    KZ::FileHandle handle(file, {});
    ASSERT_TRUE(ProjectIO::WriteBlockRecord(handle, header, payload.data()));

    const std::string bytes(static_cast<const char*>(file->GetPointerConst()), file->GetSize());
    ASSERT_EQ(bytes.size(), 1032u);
    EXPECT_EQ(bytes.substr(0, 4), "\x66\x76\x67\x75");
    EXPECT_EQ(At<int32_t>(bytes, 4), 1008);
    EXPECT_EQ(At<int32_t>(bytes, 8), 1);
    EXPECT_EQ(At<int32_t>(bytes, 12), 9);
    EXPECT_EQ(At<int32_t>(bytes, 16), 0);
    EXPECT_EQ(At<int32_t>(bytes, 20), 1000);
    EXPECT_EQ(At<int32_t>(bytes, 24), 524288);
    // The end marker follows the 20 header bytes and the 1008 data bytes, at 1028.
    EXPECT_EQ(bytes.substr(1028), "\x69\x78\x68\x46");

    BlockRecordHeader read;
    // Writing left the position at the end. The header has to be read first, because it gives the
    // size of the data and leaves the handle where the data begins.
    handle.Seek(0);
    ASSERT_TRUE(read.Read(handle));
    ASSERT_TRUE(read.ReadBlockData(handle));
    EXPECT_EQ(read.timepoint, 1);
    EXPECT_EQ(read.pyramidPath, 9);
    EXPECT_EQ(std::memcmp(read.data.get(), payload.data(), payload.size()), 0);
}

// Both ends of the range are accepted: 1 and 2^30 pass, while 0, negative sizes and 2^30 + 1 fail.
TEST(BlockRecordTest, HeaderReadAcceptsDataSizesFromOneTo2To30) {
    QvTest::LogRecorder log;
    const struct {
        int32_t dataSize;
        bool accepted;
    } cases[] = {{1, true}, {1 << 30, true}, {(1 << 30) + 1, false}, {0, false}, {-1, false}, {INT32_MIN, false}};
    for (const auto& c : cases) {
        std::string bytes(20, '\0');
        std::memcpy(bytes.data(), &ProjectIO::k_blockStartMarker, 4);
        std::memcpy(bytes.data() + 4, &c.dataSize, 4);
        BlockRecordHeader header;
        EXPECT_EQ(header.Read(MemoryOver(bytes)), c.accepted) << c.dataSize;
        // A stated size the file cannot hold allocates nothing and fails.
        if (c.accepted) {
            EXPECT_FALSE(header.ReadBlockData(MemoryOver(bytes)));
        }
    }
    EXPECT_TRUE(log.Contains("but bad block size 0 found."));

    // Drops the messages of the loop, so the one looked for below comes from the next read.
    log.Clear();
    BlockRecordHeader header;
    // As a data size these bytes read as 0x01010101, or 16843009, which is within the range; the
    // marker is what makes this header fail.
    EXPECT_FALSE(header.Read(MemoryOver(std::string(20, '\x01'))));
    EXPECT_TRUE(log.Contains("but BlockStart marker not found."));
}

TEST(BlockPayloadTest, CompressesWhenLz4ShrinksAndStoresRawOtherwise) {
    // The smooth block stands for data that LZ4 shrinks and the noise for data that it does not.
    // Both have 64 * 64 * 64 voxels of 2 bytes, 524288 in all.
    const Raster smooth = QvTest::RandomBlock(glm::ivec3(64), 1, true);
    const Raster noise = QvTest::RandomBlock(glm::ivec3(64), 2, false);
    for (const Raster* raster : {&smooth, &noise}) {
        const uint64_t u = raster->GetDataSize();
        ASSERT_EQ(u, 524288u);
        // The buffer is allocated before the encoded length is known, so it takes the capacity for
        // this raw size; the encoder then returns the length really used.
        std::vector<unsigned char> payload(ProjectIO::PayloadCapacity(u));
        const uint64_t length = ProjectIO::EncodeBlockPayload(raster->GetBuffer().get(), u, payload.data());
        const std::string bytes(reinterpret_cast<const char*>(payload.data()), length);
        EXPECT_EQ(At<int32_t>(bytes, 4), int32_t(u));
        if (raster == &noise) {
            // A compressed size of -1 marks a raw payload: the voxels follow the prefix unchanged,
            // so the length is 524288 + 8.
            EXPECT_EQ(At<int32_t>(bytes, 0), -1);
            EXPECT_EQ(length, u + 8);
            EXPECT_EQ(std::memcmp(payload.data() + 8, raster->GetBuffer().get(), u), 0);
        } else {
            // The stored size does not include the 8 bytes of the prefix.
            EXPECT_EQ(int64_t(At<int32_t>(bytes, 0)), int64_t(length) - 8);
            EXPECT_LT(length, u);
        }
        std::vector<unsigned char> decoded(u);
        ASSERT_TRUE(ProjectIO::DecodeBlockPayload(payload.data(), length, decoded.data(), u));
        EXPECT_EQ(std::memcmp(decoded.data(), raster->GetBuffer().get(), u), 0);
        // A payload for another block size is refused before decoding.
        EXPECT_EQ(ProjectIO::CheckBlockPayload(payload.data(), length, u / 2), ProjectIO::PayloadCheck::WrongBlockSize);
        // One byte less no longer agrees with the sizes in the prefix.
        EXPECT_EQ(ProjectIO::CheckBlockPayload(payload.data(), length - 1, u), ProjectIO::PayloadCheck::BadLength);
    }
    // With its prefix, a raw block of 2^30 bytes would pass the largest data size a record header
    // accepts. The capacity is then 0, which a caller must check before allocating.
    EXPECT_EQ(ProjectIO::PayloadCapacity(uint64_t(1) << 30), 0u);
}

// The voxels of a payload as block reads take them: a raw payload lends its own bytes, a large
// LZ4 payload (decoded in parts) gives the plain decoder's bytes, and a damaged one gives none.
TEST(BlockRecordTest, BlockVoxelsShareRawPayloadsAndDecodeLargeOnesExactly) {
    auto payloadOf = [](const std::vector<unsigned char>& raw, uint64_t& length) {
        // The buffer comes from new[], so the pointer needs the array deleter; the default one
        // would use plain delete.
        std::shared_ptr<unsigned char> payload(new unsigned char[ProjectIO::PayloadCapacity(raw.size())],
                                               std::default_delete<unsigned char[]>());
        length = ProjectIO::EncodeBlockPayload(raw.data(), raw.size(), payload.get());
        return payload;
    };
    std::vector<unsigned char> noise(1 << 16);
    uint32_t state = 7;
    // A fixed seed gives the same noise in each run. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    for (unsigned char& byte : noise) byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    uint64_t length = 0;
    auto raw = payloadOf(noise, length);
    ASSERT_EQ(length, noise.size() + 8);
    auto voxels = ProjectIO::DecodeBlockVoxels(raw, length, noise.size());
    ASSERT_TRUE(voxels);
    // The same address proves that nothing was copied, so the payload's bytes must stay unchanged
    // while the voxels are in use.
    EXPECT_EQ(voxels.get(), raw.get() + 8);
    EXPECT_EQ(std::memcmp(voxels.get(), noise.data(), noise.size()), 0);

    // 12 MB of repeating ramps with noise here and there: above the size decoded in parts.
    std::vector<unsigned char> large(12u << 20);
    // Each ramp value is repeated seven times, which compresses well; the noise at every 4099th
    // byte breaks up the long matches.
    for (size_t i = 0; i < large.size(); ++i) large[i] = i % 4099 == 0 ? noise[i % noise.size()] : uint8_t(i / 7);
    auto packed = payloadOf(large, length);
    ASSERT_LT(length, large.size());
    voxels = ProjectIO::DecodeBlockVoxels(packed, length, large.size());
    ASSERT_TRUE(voxels);
    EXPECT_NE(voxels.get(), packed.get() + 8);
    EXPECT_EQ(std::memcmp(voxels.get(), large.data(), large.size()), 0);
    // Its second half overwritten: a token there claims more literals than the block holds.
    std::memset(packed.get() + length / 2, 0xFF, length - length / 2);
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    EXPECT_FALSE(ProjectIO::DecodeBlockVoxels(packed, length, large.size()));
    // The prefix lies in the undamaged half and still states 12582912 raw bytes, so asking for
    // half of that does not match.
    EXPECT_FALSE(ProjectIO::DecodeBlockVoxels(packed, length, large.size() / 2));
}

TEST(BlockContainerTest, NineBlockContainerEndsWithA152ByteIndexTable) {
    QvTest::ScratchDir dir;
    const glm::ivec3 blockSize(16, 16, 8);
    std::vector<uint64_t> offsets(9);
    {
        // The inner scope closes the project before the test reads the file's bytes.
        ProjectIO::Project project = QvTest::CreateContainer(dir.Path(), "nine", blockSize, 1, 1);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_CONVERTING);
        // A pyramid of height 1 has one root and eight children, which gives the paths 0 to 8.
        for (int path = 0; path < 9; ++path) {
            // Alternating smooth and noisy blocks gives records of different lengths, so a reader
            // that assumed a fixed step between them would fail.
            const Raster block = QvTest::RandomBlock(blockSize, path, path % 2 == 0);
            ASSERT_TRUE(project.AddBlock(block, 0, path, QvTest::ReserveForWrite(project, block), false).IsOk());
        }
        project.FinilizeConversion();
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
        // Taken while the project is open, to be compared with the offsets in the file's table.
        for (int path = 0; path < 9; ++path) offsets[path] = QvTest::Standard(project).GetRecordOffset(0, path);
    }
    const std::string bytes = QvTest::ReadFileBytes(dir / "nine.qvg");
    // The main header is 36 bytes: the 4-byte mark, the version and seven 4-byte fields.
    ASSERT_GT(bytes.size(), 36u + 152u);
    EXPECT_EQ(bytes.substr(0, 4), "qvis");
    EXPECT_EQ(At<uint32_t>(bytes, 4), 2u);
    const int32_t header[7] = {16, 16, 8, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(At<int32_t>(bytes, 8 + 4 * i), header[i]) << "main header field " << i;

    const size_t table = bytes.size() - 152;
    // The table is found from the end of the file: the last 12 bytes are its own offset and a
    // 4-byte mark. Its size is 12 bytes of counts, 16 slots of 8 bytes and these 12, 152 in all.
    EXPECT_EQ(At<uint64_t>(bytes, bytes.size() - 12), table);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "INDX");
    EXPECT_EQ(At<int32_t>(bytes, table), 16);
    EXPECT_EQ(At<int32_t>(bytes, table + 4), 9);
    EXPECT_EQ(At<int32_t>(bytes, table + 8), 16);
    // Records follow each other from offset 36, in the order they were written.
    std::vector<uint64_t> stored;
    for (int i = 0; i < 16; ++i) stored.push_back(At<uint64_t>(bytes, table + 12 + 8 * i));
    // The slots go by path, so they are sorted by offset to walk the records as they lie in the
    // file.
    std::vector<uint64_t> sorted(stored.begin(), stored.begin() + 9);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.front(), 36u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(stored[i], offsets[i]);
        // A record is its data plus 24 bytes, 20 before and 4 after. Each must end where the next
        // begins, and the last at the table, so there are no gaps or overlaps.
        const uint64_t end = sorted[i] + 24 + At<int32_t>(bytes, sorted[i] + 4);
        EXPECT_EQ(end, i + 1 < 9 ? sorted[i + 1] : table);
    }
    // Zero marks a slot without a block; it cannot be a record's offset, because the main header
    // lies there.
    for (int i = 9; i < 16; ++i) EXPECT_EQ(stored[i], 0u);

    ProjectIO::Project reopened = QvTest::OpenContainer(dir.Path(), "nine", KZ::IFile::FILE_READ);
    EXPECT_EQ(reopened.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(reopened.GetBlockSize(), blockSize);
    EXPECT_EQ(reopened.GetFrameCount(), 1);
    EXPECT_EQ(reopened.GetPyramidHeight(), 1);
    EXPECT_EQ(reopened.GetDataType(), ProjectIO::UINT16);
    // Replacing the project lets go of the opened one, so the comparison sees the file after
    // closing.
    reopened = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    EXPECT_EQ(QvTest::ReadFileBytes(dir / "nine.qvg"), bytes) << "opening and closing changed the file";
}

}  // namespace
