/*
 * Exercises file handles over memory and disk files: shared positions, typed values, opening
 * modes, length-prefixed strings and compressed blocks. Copies of a handle refer to the same open
 * file, so a seek or a write through one moves the other. The tests write through a handle, then
 * seek back or reopen the file and compare values or raw bytes. Short or damaged input has to make
 * the call return false without running past a buffer.
 */
#include "kzframework/kzfilesystem/kzfilehandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "support/testsupport.h"
#include "support/memoryfiles.h"

namespace {

using KZ::FileHandle;
using KZ::IFile;

using QvTest::Bytes;

TEST(FileHandleTest, DefaultAndMovedHandlesAreEmpty) {
    FileHandle handle;
    EXPECT_FALSE(handle.Valid());
    FileHandle copy = handle;
    EXPECT_FALSE(copy.Valid());
    // Starts at 5 to show that a failed read sets the value to 0 instead of leaving it alone.
    int32_t value = 5;
    EXPECT_FALSE(handle.ReadInt(value));
    EXPECT_EQ(value, 0);

    FileHandle memory(new KZ::MemoryFileAppenable(), "name");
    FileHandle moved = std::move(memory);
    EXPECT_TRUE(moved.Valid());
    EXPECT_FALSE(memory.Valid());
    EXPECT_TRUE(memory.GetPath().empty());
}

TEST(FileHandleTest, CopiesShareThePosition) {
    FileHandle a(new KZ::MemoryFileAppenable(), {});
    FileHandle b = a;
    a.WriteInt(1);
    b.WriteInt(2);
    // Two ints of 4 bytes, written through different handles, move the one shared position to 8.
    EXPECT_EQ(a.Tell(), 8u);
    a.Seek(0);
    int32_t x = 0, y = 0;
    b.ReadInt(x);
    a.ReadInt(y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST(MemoryFileTest, ShortReadCopiesWhatIsThere) {
    FileHandle file(new KZ::MemoryFile("abcd", 4), {});
    char buffer[10] = {};
    // Preset to 99, so the counts of 4 and 0 below must come from the calls.
    uint64_t count = 99;
    // Ten bytes are asked for and four are there: the read returns false, yet delivers the four
    // and moves the position behind them.
    EXPECT_FALSE(file.Read(buffer, 10, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(file.Tell(), 4u);
    EXPECT_FALSE(file.Read(buffer, 1, &count));
    EXPECT_EQ(count, 0u);
    file.Seek(100);  // past the end: nothing, no over-read
    EXPECT_FALSE(file.Read(buffer, 1, &count));
    EXPECT_EQ(count, 0u);
}

TEST(MemoryFileTest, FixedFilesRefuseWritesPastTheEnd) {
    char caller[4] = {'w', 'x', 'y', 'z'};
    FileHandle borrowed(new KZ::MemoryFileNoCopy(caller, 4), {});
    // A file over a borrowed buffer gives out a const pointer but no writable one, although Write
    // does change the caller's array.
    EXPECT_EQ(borrowed.GetPointer(), nullptr);
    EXPECT_EQ(borrowed.GetPointerConst(), caller);
    borrowed.Seek(2);
    EXPECT_TRUE(borrowed.Write("AB", 2));
    EXPECT_EQ(std::string(caller, 4), "wxAB");
    // The previous write ended at position 4, the end of the buffer, and this kind of file cannot
    // grow.
    EXPECT_FALSE(borrowed.Write("C", 1));

    // Without a source, the file owns three zero bytes.
    FileHandle owned(new KZ::MemoryFile(nullptr, 3), {});
    EXPECT_NE(owned.GetPointer(), nullptr);
    EXPECT_EQ(Bytes(owned), std::string(3, '\0'));
    owned.Seek(1);
    // Position 1 plus 3 bytes is 4, one more than the size. The write is refused as a whole; the
    // two bytes that would fit are not copied.
    EXPECT_FALSE(owned.Write("abc", 3));
    EXPECT_EQ(Bytes(owned), std::string(3, '\0'));
    // UINT64_MAX + 1 is 0 in 64-bit arithmetic, so comparing position plus count with the size
    // would let this write through.
    owned.Seek(UINT64_MAX);
    EXPECT_FALSE(owned.Write("a", 1));  // position overflow must not wrap into the buffer
    char raw[1] = {'q'};
    owned.Seek(0);
    // The raw form of Write is refused here even though one byte at position 0 would fit.
    EXPECT_FALSE(owned.Write(raw, 1, KZ::RawWrite{}));
}

TEST(MemoryFileTest, AppenableGrowsByPowersOfTwo) {
    // The plain pointer is kept to ask for the capacity, which the test does not get through the
    // handle.
    auto* appenable = new KZ::MemoryFileAppenable();
    FileHandle file(appenable, {});
    EXPECT_EQ(appenable->GetCapacity(), 50u);
    const std::string bytes(64, 'a');
    EXPECT_TRUE(file.Write(bytes.data(), 51));
    EXPECT_EQ(appenable->GetCapacity(), 64u);
    file.Seek(0);
    EXPECT_TRUE(file.Write(bytes.data(), 64));
    // A write that exactly fills the buffer grows it as well: 64 bytes in a capacity of 64 lead to
    // 128.
    EXPECT_EQ(appenable->GetCapacity(), 128u);
    EXPECT_EQ(file.GetSize(), 64u);
    file.Seek(10);
    EXPECT_TRUE(file.Write("XY", 2));
    EXPECT_EQ(file.GetSize(), 64u);
    EXPECT_EQ(Bytes(file).substr(9, 4), "aXYa");
    file.Seek(70);  // a gap is zero-filled, never stale
    EXPECT_TRUE(file.Write("Z", 1));
    // The size was 64 and the write began at 70, so bytes 64 to 69 are the six zeros.
    EXPECT_EQ(Bytes(file).substr(64), std::string(6, '\0') + "Z");
}

TEST(MemoryFileTest, AppenableAdoptsACallerBuffer) {
    // The buffer comes from malloc and is not freed here, because the file adopts it. Appending a
    // fourth byte then forces it to grow.
    void* buffer = malloc(3);
    memcpy(buffer, "abc", 3);
    FileHandle file(new KZ::MemoryFileAppenable(buffer, 3), {});
    file.Seek(3);
    EXPECT_TRUE(file.Write("d", 1));
    EXPECT_EQ(Bytes(file), "abcd");
}

TEST(DiskFileTest, ModesAndTypedRoundTrip) {
    QvTest::ScratchDir dir;
    const auto path = dir / "values.bin";
    {
        FileHandle file = KZ::OpenDiskFile(path, IFile::FILE_WRITE);
        ASSERT_TRUE(file.Valid());
        EXPECT_TRUE(file.WriteBool(true));
        EXPECT_TRUE(file.WriteByte(-2));
        EXPECT_TRUE(file.WriteInt16(-3));
        EXPECT_TRUE(file.WriteUInt16(65535));
        EXPECT_TRUE(file.WriteInt(-4));
        EXPECT_TRUE(file.WriteUInt(4000000000u));
        EXPECT_TRUE(file.WriteInt64(-5));
        EXPECT_TRUE(file.WriteUInt64(1ull << 60));
        EXPECT_TRUE(file.WriteFloat(1.5f));
        EXPECT_TRUE(file.WriteDouble(-2.25));
        EXPECT_TRUE(file.WriteString("abc"));
    }
    const std::string bytes = QvTest::ReadFileBytes(path);
    // Values are packed without padding: the numbers take 42 bytes, and the string adds its 3
    // characters with no length or terminator, 45 in all.
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 3);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "abc");

    FileHandle file = KZ::OpenDiskFile(path, IFile::FILE_READ);
    EXPECT_EQ(file.GetSize(), bytes.size());
    bool b = false; int8_t i8 = 0; int16_t i16 = 0; uint16_t u16 = 0; int32_t i32 = 0; uint32_t u32 = 0;
    int64_t i64 = 0; uint64_t u64 = 0; float f = 0; double d = 0;
    // The reads must follow the order of the writes, since the file holds no type information; &&
    // stops at the first failure.
    EXPECT_TRUE(file.ReadBool(b) && file.ReadByte(i8) && file.ReadInt16(i16) && file.ReadUInt16(u16) &&
                file.ReadInt(i32) && file.ReadUInt(u32) && file.ReadInt64(i64) && file.ReadUInt64(u64) &&
                file.ReadFloat(f) && file.ReadDouble(d));
    EXPECT_EQ(std::make_tuple(b, i8, i16, u16, i32, u32, i64, u64, f, d),
              std::make_tuple(true, int8_t(-2), int16_t(-3), uint16_t(65535), -4, 4000000000u, int64_t(-5),
                              uint64_t(1) << 60, 1.5f, -2.25));
    int32_t partial = 0x7777;
    EXPECT_FALSE(file.ReadInt(partial));  // only "abc" left
    // The letters a, b, c are 0x61, 0x62, 0x63 and the first byte is the lowest, which gives
    // 0x00636261. Nothing of the preset 0x7777 is left.
    EXPECT_EQ(partial, 0x636261);          // the bytes that arrived, the rest zero

    file.Seek(0);
    EXPECT_EQ(file.ReadAll(), bytes);
    EXPECT_EQ(file.Tell(), 0u);

    EXPECT_FALSE(KZ::OpenDiskFile(dir / "missing", IFile::FILE_READ).Valid());
    // An unknown mode is refused without creating the file, as the exists check confirms.
    EXPECT_FALSE(KZ::OpenDiskFile(dir / "x", static_cast<IFile::MODE>(9)).Valid());
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(DiskFileTest, AppendAndUpdateModes) {
    QvTest::ScratchDir dir;
    const auto path = dir / "log.txt";
    // The temporary handle is destroyed at the end of the statement, which closes the file before
    // the next line opens it again.
    KZ::OpenDiskFile(path, IFile::FILE_WRITE).WriteString("ab");
    KZ::OpenDiskFile(path, IFile::FILE_APPEND).WriteString("cd");
    {
        // Update mode keeps the content, so writing at position 1 replaces the b of "abcd". It
        // needs an existing file, as the last check shows.
        FileHandle update = KZ::OpenDiskFile(path, IFile::FILE_READ_UPDATE);
        update.Seek(1);
        update.WriteString("X");
    }
    EXPECT_EQ(QvTest::ReadFileBytes(path), "aXcd");
    EXPECT_FALSE(KZ::OpenDiskFile(dir / "none", IFile::FILE_READ_UPDATE).Valid());
}

// The status form names the file and says why it did not open.
TEST(DiskFileTest, OpeningReportsTheCauseNamingTheFile) {
    QvTest::ScratchDir dir;
    FileHandle file;
    const KZ::Status missing = KZ::OpenDiskFile(dir / "none.qvg", IFile::FILE_READ, file);
    EXPECT_EQ(missing.GetCode(), KZ::Status::Code::NotFound);
    EXPECT_NE(missing.GetMessage().find((dir / "none.qvg").string()), std::string::npos) << missing.ToString();
    EXPECT_FALSE(file.Valid());
    // The folder exists, so the cause is an I/O error carrying the system's own text, not
    // NotFound.
    const KZ::Status folder = KZ::OpenDiskFile(dir.Path(), IFile::FILE_WRITE, file);
    EXPECT_EQ(folder.GetCode(), KZ::Status::Code::IOError);
    EXPECT_NE(folder.GetMessage().find("Is a directory"), std::string::npos) << folder.ToString();
    EXPECT_EQ(KZ::OpenDiskFile(dir / "x", IFile::MODE(99), file).GetCode(), KZ::Status::Code::InvalidArgument);
    EXPECT_TRUE(KZ::OpenDiskFile(dir / "new.bin", IFile::FILE_WRITE, file).IsOk());
    EXPECT_TRUE(file.Valid());
}

TEST(StringTest, LengthPrefixedReadsAndRawWrites) {
    // The literal is split because a, b and c are hexadecimal digits and would otherwise extend
    // the last \x00 escape. The 7 bytes are a 4-byte length of 3 and the text.
    FileHandle file(new KZ::MemoryFile("\x03\x00\x00\x00" "abc", 7), {});
    std::string text;
    EXPECT_TRUE(file.ReadString(text));
    EXPECT_EQ(text, "abc");

    // The explicit lengths keep the zero bytes, where a plain C string would end at the first one.
    const struct {
        std::string bytes;
    } bad[] = {
        {std::string("\xff\xff\xff\xff", 4)},                 // negative
        {std::string("\x00\x00\x00\x7f", 4) + "abc"},         // far beyond the file
        {std::string("\x04\x00\x00\x00", 4) + "abc"},         // one short
        {std::string("\x03\x00", 2)},                         // truncated length
    };
    for (const auto& c : bad) {
        FileHandle damaged(new KZ::MemoryFile(c.bytes.data(), c.bytes.size()), {});
        std::string value = "old";
        EXPECT_FALSE(damaged.ReadString(value));
        EXPECT_TRUE(value.empty());
    }
}

TEST(CompressedTest, RoundTripsAndStoresRawWhenNotSmaller) {
    FileHandle file(new KZ::MemoryFileAppenable(), {});
    const std::string zeros(1000, '\0');
    ASSERT_TRUE(file.WriteCompressed(zeros.data(), zeros.size()));
    int32_t length = 0;
    file.Seek(0);
    file.ReadInt(length);
    EXPECT_GT(length, 0);
    EXPECT_LT(length, 100);
    // A block is a 4-byte length followed by that many bytes of payload.
    EXPECT_EQ(file.GetSize(), 4u + length);

    std::string random(16, '\0');
    std::mt19937 generator(5);
    for (char& c : random) c = static_cast<char>(generator());
    // Reading the length left the position at 4, so without this seek the next block would
    // overwrite the first payload.
    file.Seek(file.GetSize());
    ASSERT_TRUE(file.WriteCompressed(random.data(), random.size()));
    ASSERT_TRUE(file.WriteCompressed(nullptr, 0));
    // Four 0xff bytes are -1 as an int and stand in place of a length: the 16 random bytes do not
    // shrink, so they follow unchanged.
    EXPECT_EQ(Bytes(file).substr(4 + length, 4), std::string("\xff\xff\xff\xff", 4));
    EXPECT_EQ(Bytes(file).substr(8 + length, 16), random);

    file.Seek(0);
    std::string back(1000, 'x');
    uint64_t consumed = 0;
    EXPECT_TRUE(file.ReadCompressed(back.data(), back.size(), &consumed));
    EXPECT_EQ(back, zeros);
    // The consumed count covers the payload without the 4 bytes of the length.
    EXPECT_EQ(consumed, static_cast<uint64_t>(length));
    std::string backRandom(16, '\0');
    EXPECT_TRUE(file.ReadCompressed(backRandom.data(), 16));
    EXPECT_EQ(backRandom, random);
    EXPECT_TRUE(file.ReadCompressed(nullptr, 0));
}

TEST(CompressedTest, DamagedPayloadsFailWithoutOverrun) {
    FileHandle good(new KZ::MemoryFileAppenable(), {});
    std::string text;
    // Repetitive text is sure to shrink, so the stored block is a compressed one and not the raw
    // form.
    for (int i = 0; i < 200; ++i) text += "voxel block " + std::to_string(i % 7) + "; ";
    good.WriteCompressed(text.data(), text.size());
    const std::string stored = Bytes(good);

    std::vector<std::pair<std::string, std::string>> cases;
    cases.push_back({"truncated block", stored.substr(0, stored.size() / 2)});
    cases.push_back({"truncated length", stored.substr(0, 2)});
    std::string huge = stored;
    // Byte 3 is the highest of the length, so 0x7f makes it more than two billion while it stays
    // positive.
    huge[3] = 0x7f;  // a length the file cannot hold
    cases.push_back({"huge length", huge});
    std::string flipped = stored;
    // Starts at 4 to leave the length intact, so the failure has to come from unpacking the
    // payload.
    for (size_t i = 4; i < flipped.size(); i += 3) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    cases.push_back({"corrupt block", flipped});
    for (const auto& [name, bytes] : cases) {
        QvTest::LogRecorder log;
        FileHandle file(new KZ::MemoryFile(bytes.data(), bytes.size()), {});
        std::vector<char> out(text.size());
        EXPECT_FALSE(file.ReadCompressed(out.data(), out.size())) << name;
    }
    // The right block read with a smaller expected size must not write past it.
    FileHandle file(new KZ::MemoryFile(stored.data(), stored.size()), {});
    std::vector<char> small(text.size() / 2);
    EXPECT_FALSE(file.ReadCompressed(small.data(), small.size()));
}

}  // namespace
