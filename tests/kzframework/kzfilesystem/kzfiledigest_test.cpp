/*
 * Compares the digest of a file of pseudo-random bytes with the output of the sha256sum command,
 * and checks that the read position survives and that a length beyond the file is refused.
 */
#include "kzframework/kzfilesystem/kzfiledigest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "support/testsupport.h"

namespace {

TEST(FileDigestTest, FileDigestMatchesSha256sumAndKeepsPosition) {
    QvTest::ScratchDir dir;
    const auto path = dir / "data.bin";
    std::string bytes(200000, '\0');
    std::mt19937 random(3);
    for (char& c : bytes) c = static_cast<char>(random());
    QvTest::WriteFileBytes(path, bytes);

    KZ::FileHandle file = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ);
    ASSERT_TRUE(file.Valid());
    // A position other than 0 shows that hashing covers the file from its start and then returns
    // here.
    file.Seek(123);
    const std::string digest = sha256(file, bytes.size());
    EXPECT_EQ(file.Tell(), 123u);

    const std::string command = "sha256sum '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof(line), pipe), nullptr);
    pclose(pipe);
    // A SHA-256 digest is 64 hexadecimal digits; the file name follows them.
    EXPECT_EQ(digest, std::string(line, 64));

    QvTest::LogRecorder log;
    EXPECT_EQ(sha256(file, bytes.size() + 1), "");
    EXPECT_TRUE(log.Contains("Cannot hash"));
}

}  // namespace
