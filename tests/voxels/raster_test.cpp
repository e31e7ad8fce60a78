/*
 * Checks how a Raster sizes its buffer, shares it between copies, and stores it in memory, in a
 * temporary file or in a stream. Expected sizes follow from one rule: a line is rounded up to a
 * multiple of four bytes, and lines and planes then follow one another without gaps. The ownership
 * tests hold several rasters in inner scopes and check, once a scope ends, that memory
 * reservations or files are gone. The serialisation test writes one good stream and derives its
 * damaged variants from that, so they rely on the header offsets of the written form.
 */
#include "voxels/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kzframework/kzfilesystem/kzserialisation.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

// Bytes per voxel, and the byte size of a (5, 2, 3) raster with its aligned line size.
struct TypeCase {
    Raster::DataType m_type;
    size_t m_bytesPerVoxel;
};

// Row order matters: the layout test requires the row index to equal the enum value, so a new type
// must go in at the position of its value.
const TypeCase k_types[] = {
    {Raster::R8, 1},     {Raster::R16, 2},     {Raster::R32, 4},   {Raster::RG8, 2},   {Raster::RG16, 4},
    {Raster::RG32, 8},   {Raster::RGB8, 3},    {Raster::RGB16, 6}, {Raster::RGB32, 12}, {Raster::RGBA8, 4},
    {Raster::RGBA16, 8}, {Raster::RGBA32, 16}, {Raster::RF, 4},    {Raster::RGF, 8},   {Raster::RGBF, 12},
    {Raster::RGBAF, 16}, {Raster::RHF, 2},     {Raster::RGHF, 4},  {Raster::RGBHF, 6}, {Raster::RGBAHF, 8},
};

TEST(RasterTest, LayoutOfEveryDataType) {
    ASSERT_EQ(std::size(k_types), 20u);
    for (int i = 0; i < 20; ++i) {
        const TypeCase& c = k_types[i];
        SCOPED_TRACE(testing::Message() << "type " << i);
        EXPECT_EQ(static_cast<int>(c.m_type), i);
        EXPECT_EQ(Raster::GetBytesPerVoxel(c.m_type), c.m_bytesPerVoxel);
        for (const glm::ivec3 size : {glm::ivec3(5, 2, 3), glm::ivec3(1, 1, 1), glm::ivec3(7, 3, 2)}) {
            const Raster r = Raster::ConstructEmpty(c.m_type, size);
            const size_t line = c.m_bytesPerVoxel * size.x;
            // Integer division rounds up to the next multiple of four: 15 bytes give 18 / 4 * 4 =
            // 16, while 4 bytes stay 4.
            const size_t aligned = (line + 3) / 4 * 4;
            EXPECT_EQ(r.GetScanLineSize(), line);
            EXPECT_EQ(r.GetScanLineSizeAligned(), aligned);
            EXPECT_EQ(r.GetDataSize(), aligned * size.y * size.z);
            // size() counts the serialised form, which puts a 16-byte header (type, then three
            // extents) before the voxel data.
            EXPECT_EQ(r.size(), r.GetDataSize() + 16);
            EXPECT_TRUE(r.Valid());
            // The last line has index size.y * size.z - 1, so this fails if any padding is put
            // between planes.
            EXPECT_EQ(r.GetScanLinePtr(size.y - 1, size.z - 1) - r.GetScanLinePtr(0, 0),
                      static_cast<ptrdiff_t>(aligned * (size.y * size.z - 1)));
            const unsigned char* bytes = r.GetBuffer().get();
            EXPECT_TRUE(std::all_of(bytes, bytes + r.GetDataSize(), [](unsigned char b) { return b == 0; }));
        }
    }
    // 20 is the first value after the last type; values outside the table give zero bytes instead
    // of a neighbouring type's size.
    for (int bad : {20, -1, 1000})
        EXPECT_EQ(Raster::GetBytesPerVoxel(static_cast<Raster::DataType>(bad)), 0u) << bad;
}

TEST(RasterTest, Rgb8ScanLines) {
    const Raster r = Raster::ConstructEmpty(Raster::RGB8, {5, 2, 3});
    EXPECT_EQ(r.GetDataSize(), 96u);
    EXPECT_EQ(r.GetScanLinePtr(1, 2) - r.GetScanLinePtr(0, 0), 80);
    EXPECT_EQ(r.GetScanLinePtr(1, 2, false) - r.GetScanLinePtr(0, 0), 75);
    EXPECT_EQ(r.size(), 112u);
}

TEST(RasterTest, InvalidRasters) {
    QvTest::LogRecorder log;
    EXPECT_FALSE(Raster().Valid());
    EXPECT_EQ(Raster().GetDataType(), Raster::R8);
    EXPECT_EQ(Raster().GetSize(), glm::ivec3(0));
    EXPECT_FALSE(Raster::ConstructEmpty(Raster::R8, {0, 4, 4}).Valid());
    EXPECT_EQ(Raster::ConstructEmpty(Raster::R8, {0, 4, 4}).GetDataSize(), 0u);

    // Refused rather than read as huge unsigned extents or types.
    for (const glm::ivec3 size : {glm::ivec3(-1, 4, 4), glm::ivec3(4, -4, 4), glm::ivec3(4, 4, INT32_MIN)}) {
        const Raster r = Raster::ConstructEmpty(Raster::R16, size);
        EXPECT_FALSE(r.Valid());
        EXPECT_EQ(r.GetDataSize(), 0u);
        // A refused shape leaves no trace of the requested extents, so later code can't multiply
        // with a negative one.
        EXPECT_EQ(r.GetSize(), glm::ivec3(0));
    }
    EXPECT_TRUE(log.Contains("negative size"));
    for (int bad : {20, -1}) {
        const Raster r = Raster::ConstructEmpty(static_cast<Raster::DataType>(bad), {2, 2, 2});
        EXPECT_FALSE(r.Valid());
        EXPECT_EQ(r.GetDataSize(), 0u);
    }
    EXPECT_TRUE(log.Contains("unknown data type"));
    // Too large to address at all.
    EXPECT_EQ(Raster::ConstructEmpty(Raster::RGBAF, {INT32_MAX, INT32_MAX, INT32_MAX}).GetDataSize(), 0u);

    // These extents need 8 bytes as R8 but 16 as R16. Changing the type alone must therefore make
    // the raster invalid, or line pointers would run past the buffer.
    Raster widened = Raster::ConstructEmpty(Raster::R8, {4, 2, 1});
    widened.SetDataType(Raster::R16);
    EXPECT_FALSE(widened.Valid());
}

TEST(RasterTest, CopiesShareTheBufferAndModelsShareTheReservation) {
    MemoryReserver reserver([] {}, [] {});
    reserver.SetLimit(1 << 20);
    Raster a = Raster::ConstructEmpty(Raster::R8, {4, 4, 4});
    // The reservation of 1000 is cut down to the 4 * 4 * 4 = 64 bytes that the raster holds.
    a.AssignMemoryReservation(reserver.MakeReservation(1000));
    EXPECT_EQ(a.GetMemoryReservation().GetSize(), 64u);
    EXPECT_EQ(reserver.GetUsed(), 64u);  // the rest went back with the temporary reservation
    {
        Raster copy = a;
        // Writing through the copy shows up in a, because copying a Raster doesn't duplicate
        // voxels. Code that needs its own voxels has to build a new raster.
        copy.GetBuffer().get()[5] = 7;
        EXPECT_EQ(a.GetBuffer().get()[5], 7);
        // Constructing from another raster takes its shape and reservation but allocates a fresh,
        // zeroed buffer.
        Raster model = Raster::ConstructEmpty(a);
        EXPECT_NE(model.GetBuffer(), a.GetBuffer());
        EXPECT_EQ(model.GetBuffer().get()[5], 0);
        EXPECT_EQ(model.GetMemoryReservation().GetSize(), 64u);
        Raster moved = std::move(copy);
        EXPECT_EQ(moved.GetBuffer(), a.GetBuffer());
        // Moving empties the source: it keeps neither buffer nor reservation, so it can't hold
        // memory alive by accident.
        EXPECT_FALSE(copy.GetBuffer());
        EXPECT_EQ(copy.GetMemoryReservation().GetSize(), 0u);
    }
    // copy, model and moved ended with the scope, so a is the last holder and replacing it returns
    // the whole reservation.
    a = Raster();
    EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST(RasterTest, ConstructFromDataSharesTheCallersBuffer) {
    // The array deleter is needed because a shared_ptr to a plain element type would otherwise
    // call delete on memory from new[].
    std::shared_ptr<unsigned char> buffer(new unsigned char[8](), std::default_delete<unsigned char[]>());
    const Raster r = Raster::ConstructFromData(Raster::R16, {2, 2, 1}, buffer);
    EXPECT_TRUE(r.Valid());
    buffer.get()[4] = 9;
    EXPECT_EQ(r.GetScanLinePtr(1, 0)[0], 9);
}

TEST(RasterTest, Masks) {
    // Bit 0 of the index gives x, bit 1 y and bit 2 z: 5 is binary 101 and gives (1, 0, 1). Other
    // indices give -1000 on each axis.
    const glm::ivec3 expected[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Raster::GetMask(i), expected[i]);
    EXPECT_EQ(Raster::GetMask(8), glm::ivec3(-1000));
    EXPECT_EQ(Raster::GetMask(-1), glm::ivec3(-1000));
}

// Points the temporary folder at a scratch folder for one test.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* old = std::getenv("TMPDIR");
        // The value is copied before setenv runs, since setenv may invalidate the pointer that
        // getenv returned.
        if (old) m_old = old;
        m_had = old != nullptr;
        setenv("TMPDIR", m_dir.Path().c_str(), 1);
    }
    // The variable is put back, or removed if it was not set before, while m_dir still exists;
    // members are destroyed only after this body.
    ~TemporaryFolder() {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) files.push_back(entry.path());
        return files;
    }
    const QvTest::ScratchDir& Dir() const { return m_dir; }

private:
    QvTest::ScratchDir m_dir;
    std::string m_old;
    bool m_had = false;
};

TEST(RasterTest, FileMappedRasterLivesInItsOwnTemporaryFile) {
    TemporaryFolder temporary;
    // A caller's file of the same name is neither adopted nor deleted.
    const std::filesystem::path callers = temporary.Dir() / "volume.raw";
    QvTest::WriteFileBytes(callers, "keep me");
    {
        Raster r = Raster::ConstructEmptyFileMapped(Raster::RGB8, {5, 2, 3}, callers.string());
        ASSERT_TRUE(r.GetBuffer());
        EXPECT_TRUE(r.IsFileMapped());
        EXPECT_TRUE(r.Valid());
        const auto files = temporary.Files();
        ASSERT_EQ(files.size(), 2u);
        // Directory iteration has no fixed order, so the raster's file is found by ruling out the
        // caller's.
        const auto own = files[0] == callers ? files[1] : files[0];
        // rfind with position 0 matches only at the start, which makes this a prefix test.
        EXPECT_EQ(own.filename().string().rfind("volume.raw.", 0), 0u);
        EXPECT_EQ(std::filesystem::file_size(own), 96u);
        EXPECT_EQ(r.GetBuffer().get()[95], 0);
        r.GetBuffer().get()[95] = 0x5a;
        EXPECT_EQ(QvTest::ReadFileBytes(own)[95], 0x5a);  // shared with the file
        Raster copy = r;
        Raster model = Raster::ConstructEmpty(r);
        EXPECT_TRUE(model.IsFileMapped());
        // r gives up its share here, but the mapping and its file must last until the last copy
        // goes.
        r = Raster();
        EXPECT_TRUE(std::filesystem::exists(own));  // the copy still holds it
    }
    const auto files = temporary.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], callers);
    EXPECT_EQ(QvTest::ReadFileBytes(callers), "keep me");
}

TEST(RasterTest, FileMappedRefusesBadShapes) {
    TemporaryFolder temporary;
    QvTest::LogRecorder log;
    const Raster r = Raster::ConstructEmptyFileMapped(Raster::R8, {-1, 2, 2}, "x");
    EXPECT_FALSE(r.GetBuffer());
    EXPECT_FALSE(r.Valid());
    EXPECT_TRUE(temporary.Files().empty());
}

TEST(RasterTest, SerialisationRoundTripAndRefusals) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    Raster r = Raster::ConstructEmpty(Raster::RGB8, {5, 2, 3});
    // 7 is odd, so the 96 bytes all differ modulo 256 and a shifted or swapped byte shows in the
    // comparison.
    for (size_t i = 0; i < r.GetDataSize(); ++i) r.GetBuffer().get()[i] = static_cast<unsigned char>(i * 7);
    KZ::FileHandle file(new KZ::MemoryFileAppenable(), {});
    ASSERT_TRUE(KZ::Write(file, r));
    EXPECT_EQ(file.GetSize(), r.size());
    const std::string bytes(static_cast<const char*>(file.GetPointerConst()), file.GetSize());

    KZ::FileHandle in(new KZ::MemoryFile(bytes.data(), bytes.size()), {});
    Raster back;
    ASSERT_TRUE(KZ::Read(in, back));
    EXPECT_EQ(back.GetDataType(), Raster::RGB8);
    EXPECT_EQ(back.GetSize(), glm::ivec3(5, 2, 3));
    EXPECT_EQ(std::memcmp(back.GetBuffer().get(), r.GetBuffer().get(), 96), 0);

    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    auto refused = [&](std::string damaged) {
        KZ::FileHandle f(new KZ::MemoryFile(damaged.data(), damaged.size()), {});
        // target shares r's buffer, so an equal pointer after the read proves that a refused
        // stream did not replace it.
        Raster target = r;
        const bool ok = KZ::Read(f, target);
        EXPECT_EQ(target.GetBuffer(), r.GetBuffer());  // unchanged
        return !ok;
    };
    EXPECT_TRUE(refused(bytes.substr(0, bytes.size() - 1)));  // short buffer
    EXPECT_TRUE(refused(bytes.substr(0, 10)));                // short header
    std::string badType = bytes;
    // Byte 0 is the low byte of the type; 20 is just past the last valid value.
    badType[0] = 20;
    EXPECT_TRUE(refused(badType));
    std::string negative = bytes;
    // Bytes 4 to 7 hold the width with the highest byte last, so this sets its sign bit.
    negative[7] = static_cast<char>(0xff);  // width becomes negative
    EXPECT_TRUE(refused(negative));
    std::string huge = bytes;
    // Together the four bytes make the width 0x7fffffff, positive but far beyond the data that
    // follows.
    huge[4] = huge[5] = huge[6] = static_cast<char>(0xff);
    huge[7] = 0x7f;
    EXPECT_TRUE(refused(huge));
}

}  // namespace
