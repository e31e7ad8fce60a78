// The mask reader over .qvk files written byte by byte here: missing and broken files, a
// file whose last append was cut off, records of the padded block size, and results of
// another voxel format.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "projectfileio/maskoctreereader.h"
#include "projectfileio/projectimplstandard.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using ProjectIO::MaskFileState;

template <typename T>
void Append(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

uint16_t Voxel(int path, int i) { return uint16_t(100 * path + i % 50 + 1); }

// Headers, the records of `paths` (frame 0) with blocks of `recordSize`, and an index table
// for a height-1 tree; `frames` goes into the main header only.
std::string MaskFile(const glm::ivec3& recordSize, const std::vector<int>& paths, int frames = 1) {
    std::string bytes;
    Append<uint32_t>(bytes, 0x5EDA8A6D);
    Append<uint32_t>(bytes, 2);
    for (int32_t field : {recordSize.x, recordSize.y, recordSize.z, frames, 1, 1, 1}) Append(bytes, field);
    std::vector<uint64_t> offsets(16, 0);
    const int voxels = recordSize.x * recordSize.y * recordSize.z;
    for (int path : paths) {
        offsets[size_t(path)] = bytes.size();
        for (int32_t field : {0x75677666, 2 * voxels, 0, path, 2}) Append(bytes, field);
        for (int i = 0; i < voxels; ++i) Append(bytes, Voxel(path, i));
        Append<uint32_t>(bytes, 0x46687869);
    }
    const uint64_t table = bytes.size();
    for (int32_t field : {16, 9, 16}) Append(bytes, field);
    for (uint64_t offset : offsets) Append(bytes, offset);
    Append(bytes, table);
    bytes += "INDX";
    return bytes;
}

struct ReaderFixture {
    QvTest::ScratchDir dir;
    ProjectIO::Project project;
    ProjectIO::MaskOctreeReader reader;
    ReaderFixture() { static_cast<ProjectIO::ProjectImplStandard&>(*project.GetImpl()).SetPaths(dir.Path(), "p"); }
    void Write(const std::string& bytes) { QvTest::WriteFileBytes(dir / "p.qvk", bytes); }
    void Init(glm::ivec3 blockSize = glm::ivec3(4), ProjectIO::DataType type = ProjectIO::UINT16, int frames = 1) {
        reader.Init(project, type, ProjectIO::SingleChannel, blockSize, frames, 1);
    }
    Raster Read(int path) { return reader.GetBlock(0, path, project.GetReserver().MakeReservation(4096)); }
};

bool HoldsPath(const Raster& raster, int path, const glm::ivec3& recordSize) {
    if (!raster.Valid()) return false;
    const glm::ivec3 size = raster.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const int i = x + recordSize.x * (y + recordSize.y * z);
                if (reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z))[x] != Voxel(path, i)) return false;
            }
    return true;
}

TEST(MaskOctreeReader, WithoutAMaskFileEveryQueryIsEmpty) {
    ReaderFixture f;
    QvTest::LogRecorder log;
    f.Init();
    EXPECT_EQ(f.reader.GetFileState(), MaskFileState::Missing);
    EXPECT_FALSE(f.Read(0).Valid());
    const ProjectIO::Block block = f.reader.GetBlockByPoint(0, 1, glm::vec3(5, 1, 6));
    EXPECT_FALSE(block.raster.Valid());
    EXPECT_EQ(block.offset, glm::vec3(4, 0, 4));
    const Raster box = f.reader.GetCustomBlock(0, 1, glm::vec3(0), glm::vec3(8));
    ASSERT_TRUE(box.Valid());
    EXPECT_EQ(box.GetSize(), glm::ivec3(8));
    EXPECT_EQ(log.Text(), "");
}

TEST(MaskOctreeReader, ReadsBlocksFromTheFileEveryTimeWithTheCallersLayout) {
    ReaderFixture f;
    std::string bytes = MaskFile(glm::ivec3(4), {0, 2, 5}, /*frames written*/ 7);
    f.Write(bytes);
    f.Init(glm::ivec3(4), ProjectIO::UINT16, 2);
    ASSERT_EQ(f.reader.GetFileState(), MaskFileState::Complete);
    EXPECT_TRUE(HoldsPath(f.Read(2), 2, glm::ivec3(4)));
    EXPECT_TRUE(HoldsPath(f.reader.GetBlockByPoint(0, 1, glm::vec3(5, 1, 2)).raster, 2, glm::ivec3(4)));
    EXPECT_TRUE(HoldsPath(f.reader.GetBlockByPoint(0, 0, glm::vec3(1, 1, 1)).raster, 0, glm::ivec3(4)));
    // Frame 1 has no blocks, whatever frame 0 holds.
    EXPECT_FALSE(f.reader.GetBlockByPoint(1, 1, glm::vec3(5, 1, 2)).raster.Valid());
    // Not cached: a block changed on disk reads changed.
    const size_t payload = 36 + 2 * (24 + 128) + 20;  // the payload of path 5's record
    bytes[payload] = 0x7F;
    f.Write(bytes);
    EXPECT_FALSE(HoldsPath(f.Read(5), 5, glm::ivec3(4)));
    EXPECT_TRUE(HoldsPath(f.Read(0), 0, glm::ivec3(4)));
}

TEST(MaskOctreeReader, BrokenAndCutOffFiles) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ReaderFixture f;
    std::string good = MaskFile(glm::ivec3(4), {0, 1});
    {
        QvTest::LogRecorder log;
        f.Write(good.substr(0, good.size() - 2));
        f.Init();
        EXPECT_EQ(f.reader.GetFileState(), MaskFileState::Broken);
        EXPECT_TRUE(log.Contains("Qvk file is broken."));
        EXPECT_FALSE(f.Read(0).Valid());
    }
    {
        // An append cut off after part of its new record: the table in use is still whole.
        std::string cut = good;
        for (int32_t field : {0x75677666, 128, 0, 3, 2}) Append(cut, field);
        cut += std::string(40, '\x01');
        QvTest::LogRecorder log;
        f.Write(cut);
        f.Init();
        EXPECT_EQ(f.reader.GetFileState(), MaskFileState::Recovered);
        EXPECT_TRUE(log.Contains("Qvk file is broken."));
        EXPECT_TRUE(HoldsPath(f.Read(1), 1, glm::ivec3(4)));
        EXPECT_FALSE(f.reader.HasRecord(0, 3));
    }
    {
        std::string wrong = good;
        wrong[0] = 'q';
        f.Write(wrong);
        f.Init();
        EXPECT_EQ(f.reader.GetFileState(), MaskFileState::Refused);
        EXPECT_FALSE(f.Read(0).Valid());
    }
    {
        // A record that names another block is reported and yields nothing.
        std::string other = good;
        const int32_t path = 6;
        std::memcpy(other.data() + 36 + 152 + 12, &path, 4);
        f.Write(other);
        f.Init();
        QvTest::LogRecorder log;
        EXPECT_FALSE(f.Read(1).Valid());
        EXPECT_TRUE(log.Contains("Block path 6 is not valid"));
        EXPECT_TRUE(HoldsPath(f.Read(0), 0, glm::ivec3(4)));
    }
}

TEST(MaskOctreeReader, PaddedRecordsAreCroppedAndOtherFormatsStayEmpty) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ReaderFixture f;
    f.Write(MaskFile(glm::ivec3(8, 8, 4), {0, 8}));
    f.Init(glm::ivec3(6, 7, 3));
    ASSERT_EQ(f.reader.GetFileState(), MaskFileState::Complete);
    const Raster block = f.Read(8);
    ASSERT_TRUE(block.Valid());
    EXPECT_EQ(block.GetSize(), glm::ivec3(6, 7, 3));
    EXPECT_TRUE(HoldsPath(block, 8, glm::ivec3(8, 8, 4)));

    f.Init(glm::ivec3(6, 7, 3), ProjectIO::UINT8);
    QvTest::LogRecorder log;
    const Raster box = f.reader.GetCustomBlock(0, 1, glm::vec3(0), glm::vec3(12, 14, 6));
    ASSERT_TRUE(box.Valid());
    EXPECT_EQ(box.GetDataType(), Raster::R8);
    EXPECT_TRUE(log.Contains("Different datatypes!"));
    for (size_t i = 0; i < box.GetDataSize(); ++i) ASSERT_EQ(box.GetBuffer().get()[i], 0);
}

}  // namespace
