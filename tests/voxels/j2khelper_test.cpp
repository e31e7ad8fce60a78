// The JPEG 2000 decoder on bare code streams made by opj_compress.
#include "voxels/j2khelper.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "dicomtools.h"

namespace {

// Gives `count` repeatable bytes between 0 and 250; seed 1 starts with 7, 38, 69. Another seed
// shifts the pattern, so the test images differ.
std::string Planar(size_t count, int seed) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += char((i * 31 + size_t(seed) * 7) % 251);
    return bytes;
}

// Returns the decoder's message, or a fixed text if the stream was accepted, so callers can
// compare strings without a try block of their own. Exceptions other than std::logic_error pass
// through and fail the test.
std::string Thrown(const std::string& stream) {
    try {
        DecodeJ2kData(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()));
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

TEST(J2kHelperTest, FiveComponentsKeepFourSamplesPerPixel) {
    ASSERT_TRUE(QvTest::RequireTools({"opj_compress", "opj_decompress"}));
    QvTest::ScratchDir dir;
    const int width = 5, height = 4, pixels = width * height;
    const std::string input = Planar(size_t(pixels) * 5, 1);
    ASSERT_TRUE(QvTest::EncodeJ2k(dir / "five.j2k", input, width, height, 5, 8, false));
    const std::string stream = QvTest::ReadFileBytes(dir / "five.j2k");
    const DICOMReader::Description d =
        DecodeJ2kData(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()));
    EXPECT_EQ(d.m_width, width);
    EXPECT_EQ(d.m_height, height);
    EXPECT_EQ(int(d.m_channels), 4);
    EXPECT_EQ(d.m_colorchannels, 4);
    EXPECT_EQ(d.m_dataType, ProjectIO::UINT8);
    ASSERT_EQ(d.m_dataSize, size_t(pixels) * 5);  // sized for five
    // The expected samples come from decoding the same file with the OpenJPEG tool, not from
    // `input`. The comparison runs over want.size() bytes, so what the buffer holds after them is
    // not looked at.
    const std::string want = QvTest::J2kPlane(QvTest::DecodeWithOpenJPEG(dir / "five.j2k"), size_t(pixels), 5, 8, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.m_pData.get()), want.size()), want);
}

TEST(J2kHelperTest, FailuresThrowWithTheirReason) {
    ASSERT_TRUE(QvTest::RequireTools({"opj_compress"}));
    QvTest::ScratchDir dir;
    EXPECT_THROW(DecodeJ2kData(nullptr, 10), std::logic_error);
    try {
        DecodeJ2kData(nullptr, 10);
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "input data is null");
    }
    // Subsampled chroma: components of different sizes.
    const std::string input = Planar(8 * 6 + 2 * 4 * 3, 2);
    // The raw file holds 48 bytes for the 8 x 6 plane and 12 for each 4 x 3 plane, 72 in all, as
    // the 1x1:2x2:2x2 sampling below requires.
    QvTest::WriteFileBytes(dir / "sub.rawl", input);
    ASSERT_TRUE(QvTest::RunTool("opj_compress -i " + QvTest::Quoted(dir / "sub.rawl") + " -o " +
                                    QvTest::Quoted(dir / "sub.j2k") + " -F 8,6,3,8,u@1x1:2x2:2x2 -n 1",
                                dir / "sub.log"));
    {
        // The extra scope ends this recorder before the one for the remaining checks is created.
        QvTest::LogRecorder log;
        EXPECT_EQ(Thrown(QvTest::ReadFileBytes(dir / "sub.j2k")), "Components have different sizes or precisions.");
    }
    // Not a code stream, and one cut short: the library's reason, logged as an error.
    QvTest::LogRecorder log;
    EXPECT_NE(Thrown(std::string(64, 'x')), "(nothing thrown)");
    EXPECT_TRUE(log.Contains("[ERROR]")) << log.Text();
    ASSERT_TRUE(QvTest::EncodeJ2k(dir / "big.j2k", Planar(64 * 64 * 2, 3), 64, 64, 1, 16, false));
    const std::string stream = QvTest::ReadFileBytes(dir / "big.j2k");
    // Drops the error logged for the 64 x characters, so the check below can only be met by the
    // truncated stream.
    log.Clear();
    const std::string reason = Thrown(stream.substr(0, stream.size() - 40));
    EXPECT_NE(reason, "(nothing thrown)");
    EXPECT_TRUE(log.Contains("[ERROR] " + reason) || log.Contains(reason)) << log.Text();
    // An image larger than the caller allows is refused before it is decoded.
    try {
        // The limit counts pixels: 64 x 64 = 4096 is above 4032. One of exactly 4096 is accepted
        // below, although the 16-bit samples take 8192 bytes.
        DecodeJ2kData(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()), 64 * 63);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The code stream holds a larger image than announced.");
    }
    EXPECT_EQ(DecodeJ2kData(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()), 64 * 64).m_width,
              64);
    // 65 bytes that announce a 1808 x 6144 image in tiles of 16 x 12: refused before the
    // library sets up 57,856 tiles.
    std::string tiles = stream.substr(0, 65);
    // The tile count follows from the announced sizes: 1808 / 16 = 113 across and 6144 / 12 = 512
    // down, and 113 x 512 = 57,856.
    const char siz[] = "\x00\x00\x07\x10\x00\x00\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                       "\x00\x00\x00\x10\x00\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x00\x00";
    // The length is passed explicitly because the data contains zero bytes and the array ends in
    // an extra terminator. Replacing 32 bytes by 32 keeps the stream at 65 bytes.
    tiles.replace(8, 32, siz, 32);
    EXPECT_EQ(Thrown(tiles), "The code stream announces more tiles than it can hold.");
}

}  // namespace
