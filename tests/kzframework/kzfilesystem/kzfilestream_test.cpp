/*
 * Drives the C-style stream functions, which hand out a void pointer and take it back for reading,
 * seeking, telling and closing. One test walks a single stream through a 16-byte file, so each
 * expected position depends on the calls before it; the other covers a missing file and a stream
 * that came from plain fopen.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "support/testsupport.h"

namespace {

TEST(FileStreamTest, OpenReadSeekTellClose) {
    QvTest::ScratchDir dir;
    const auto path = dir / "font.bin";
    QvTest::WriteFileBytes(path, "0123456789abcdef");

    void* stream = KZ::FileHandleOpenStream(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(KZ::FileHandleReadStream(buffer, 4, 3, stream), 12u);  // bytes, not items
    EXPECT_EQ(std::string(buffer, 12), "0123456789ab");
    EXPECT_EQ(KZ::FileHandleSeekStream(stream, -2, SEEK_END), 0);
    EXPECT_EQ(KZ::FileHandleTellStream(stream), 14);
    EXPECT_EQ(KZ::FileHandleSeekStream(stream, -4, SEEK_CUR), 0);
    EXPECT_EQ(KZ::FileHandleTellStream(stream), 10);
    // 7 is not a valid origin, so the call reports 1 and the position stays at 10, which leaves 6
    // of the 16 bytes for the oversized read below.
    EXPECT_EQ(KZ::FileHandleSeekStream(stream, 3, 7), 1);
    EXPECT_EQ(KZ::FileHandleTellStream(stream), 10);
    EXPECT_EQ(KZ::FileHandleReadStream(buffer, 1, 100, stream), 6u);
    EXPECT_EQ(KZ::FileHandleCloseStream(stream), 0);
}

TEST(FileStreamTest, MissingFileAndForeignStreams) {
    QvTest::ScratchDir dir;
    EXPECT_EQ(KZ::FileHandleOpenStream((dir / "nowhere.ttf").c_str(), "rb"), nullptr);
    FILE* plain = fopen((dir / "plain.txt").c_str(), "wb");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(KZ::FileHandleCloseStream(plain), 0);  // closed as a C stream
}

}  // namespace
