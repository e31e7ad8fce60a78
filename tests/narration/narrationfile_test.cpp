/*
 * Checks the narration record's byte layout by writing records to memory and comparing the bytes,
 * then reading them back. The helpers turn a record into bytes and bytes into a readable file, so
 * a test can damage a record at a known offset before parsing it. The offsets in the last test
 * rely on the layout pinned by the first, so a format change has to be carried through both. Only
 * the round-trip test also goes to disk, under a scratch home.
 */
#include "narration/narrationfile.h"

#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace {

std::string RecordBytes(const NarrationFile& record) {
    KZ::FileHandle out = NewMemoryFile();
    EXPECT_TRUE(WriteNarrationFileRecord(out, record));
    return std::string(static_cast<const char*>(out.GetPointerConst()), out.GetSize());
}

// Writing leaves the position at the end, so the file is rewound for readers that start at the
// current position.
KZ::FileHandle MemoryOf(const std::string& bytes) {
    KZ::FileHandle file = NewMemoryFile();
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

// One voice block as the player writes it: a frame of its own holding one type-400 record.
std::string AudioFrame() {
    // The frame is an 8-byte time, a 4-byte payload length and the payload. The payload is 4 + 4 +
    // 8 + 4 + 2708 = 2728 bytes, which makes the frame 2740.
    KZ::FileHandle frame = NewMemoryFile();
    frame.WriteDouble(0.5);
    frame.WriteInt(2728);
    frame.WriteInt(400);
    frame.WriteInt(0);
    frame.WriteDouble(0.25);
    frame.WriteInt(2708);
    std::string samples(2708, '\0');
    // The pattern repeats only every 256 bytes, so lost or shifted samples show up in a
    // comparison.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = char(i * 7);
    frame.Write(samples.data(), samples.size());
    return std::string(static_cast<const char*>(frame.GetPointerConst()), frame.GetSize());
}

}  // namespace

TEST(NarrationFile, RecordsWriteTheDocumentedBytes) {
    NarrationFile empty;
    empty.header = {1, 1234};
    const std::string emptyBytes = RecordBytes(empty);
    ASSERT_EQ(emptyBytes.size(), 34u);
    EXPECT_EQ(QvTest::Hex(emptyBytes.substr(0, 6)), "01 00 d2 04 00 00");
    // The zeros are two 4-byte list counts, the 4-byte duration and two 8-byte blob lengths: 4 + 4
    // + 4 + 8 + 8 = 28.
    EXPECT_EQ(emptyBytes.substr(6), std::string(28, '\0'));

    NarrationFile abc;
    abc.projectNames = {"abc"};
    EXPECT_EQ(QvTest::Hex(RecordBytes(abc).substr(6, 11)), "01 00 00 00 03 00 00 00 61 62 63");

    NarrationFile voice;
    const std::string frame = AudioFrame();
    EXPECT_EQ(frame.size(), 2740u);
    voice.narration.recording = MemoryOf(frame);
    const std::string voiceBytes = RecordBytes(voice);
    EXPECT_EQ(voiceBytes.size(), 34u + 2740u);
    // The recording starts at 26, after the header, both empty lists, the duration and its own
    // length.
    EXPECT_EQ(voiceBytes.substr(6 + 4 + 4 + 4 + 8, 2740), frame);
}

TEST(NarrationFile, AFileReadBackWritesTheSameBytes) {
    NarrationFile record;
    record.header = {3, 0xfffffffeu};  // a version other than 1 travels unchanged
    record.projectNames = {"cells", ""};
    record.supplementaryFilePaths = {"supplemental/slide 1.png"};
    record.narration.narrationDurationSeconds = -7;
    record.narration.recording = MemoryOf(AudioFrame() + AudioFrame());
    record.preview = MemoryOf(std::string(43216, 'p'));
    const std::string bytes = RecordBytes(record);

    NarrationFile read;
    ASSERT_TRUE(ReadNarrationFileRecord(MemoryOf(bytes), read));
    EXPECT_EQ(read.header.formatVersion, 3);
    EXPECT_EQ(read.header.minBuildNumber, 0xfffffffeu);
    EXPECT_EQ(read.projectNames, record.projectNames);
    EXPECT_EQ(read.narration.narrationDurationSeconds, -7);
    // Comparing the rewritten bytes also covers the file paths, recording and preview, which have
    // no check of their own here.
    EXPECT_EQ(RecordBytes(read), bytes);

    QvTest::ScratchHome home;
    ASSERT_TRUE(CreateNarrationFileOnDisk(9, "talk", record.narration.recording, 12, {"p"}, {}, record.preview));
    const auto path = KZ::FileSystem::GetAbsolutePath("narration/talk.qvn", KZ::Location::ProgramData);
    NarrationFile onDisk;
    ASSERT_TRUE(ReadNarrationFileRecord(KZ::OpenDiskFile(path, KZ::IFile::FILE_READ), onDisk));
    onDisk.header.formatVersion = 5;
    ASSERT_TRUE(UpdateNarrationFileOnDisk(onDisk, L"narration/talk.qvn"));
    NarrationFile again;
    ASSERT_TRUE(ReadNarrationFileRecord(KZ::OpenDiskFile(path, KZ::IFile::FILE_READ), again));
    EXPECT_EQ(RecordBytes(again), RecordBytes(onDisk));
    EXPECT_EQ(again.header.minBuildNumber, 9u);
}

TEST(NarrationFile, CountsAndLengthsBeyondTheBytesLeftAreRefused) {
    NarrationFile record;
    record.projectNames = {"abc"};
    record.narration.recording = MemoryOf("frames");
    const std::string good = RecordBytes(record);
    // Overwrites bytes in place and keeps the total size, so just the patched count or length is
    // wrong. In the good record the name count is at 6, the name's length at 10 and the
    // recording's length at 25.
    auto with = [&](size_t at, const std::string& replacement) {
        std::string bytes = good;
        bytes.replace(at, replacement.size(), replacement);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"header only", good.substr(0, 6)},
        {"truncated in a string", good.substr(0, 15)},
        {"truncated in the recording", good.substr(0, good.size() - 10)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"negative list count", with(6, std::string("\xff\xff\xff\xff", 4))},
        {"huge list count", with(6, std::string("\xff\xff\xff\x7f", 4))},
        {"negative string length", with(10, std::string("\xfe\xff\xff\xff", 4))},
        {"string past the end", with(10, std::string("\x00\x00\x01\x00", 4))},
        {"blob past the end", with(6 + 11 + 4 + 4, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8))},
    };
    for (const auto& c : cases) {
        NarrationFile read;
        // A refused read must leave the caller's record as it was, so a marker name is set
        // beforehand and expected afterwards.
        read.projectNames = {"kept"};
        EXPECT_FALSE(ReadNarrationFileRecord(MemoryOf(c.bytes), read)) << c.what;
        EXPECT_EQ(read.projectNames, std::vector<std::string>{"kept"}) << c.what;
    }
    // The undamaged bytes must still parse, which shows that the refusals above come from the
    // damage.
    NarrationFile read;
    EXPECT_TRUE(ReadNarrationFileRecord(MemoryOf(good), read));
}
