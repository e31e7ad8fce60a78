/*
 * Checks that a reader given a file of filler bytes reports failure and logs it, and that picture
 * buffers are padded and released.
 */
#include "foundation/voxels/nd2reader.h"

#include <gtest/gtest.h>

#include "platform/nd2sdk.h"
#include "support/testsupport.h"

namespace {

TEST(Nd2ProbeTest, StandInOpensNothingAndSaysSo) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "a.nd2", std::string(256, 'x'));
    QvTest::LogRecorder log;
    Nd2Reader reader;
    EXPECT_FALSE(reader.LastOpenFileSucceeded());
    reader.OpenFile((dir / "a.nd2").string());
    EXPECT_FALSE(reader.LastOpenFileSucceeded());
    EXPECT_TRUE(log.Contains("The ND2 library could not open"));
}

TEST(Nd2ProbeTest, PictureRowsAreAlignedAndReleased) {
    LIMPICTURE picture;
    // A row is 5 pixels x 3 components x 2 bytes = 30 bytes, padded to 32; three rows make 96.
    EXPECT_EQ(Lim_InitPicture(&picture, 5, 3, 16, 3), 32u * 3u);
    EXPECT_EQ(picture.uiWidthBytes, 32u);
    ASSERT_NE(picture.pImageData, nullptr);
    Lim_DestroyPicture(&picture);
    EXPECT_EQ(picture.pImageData, nullptr);
}

}  // namespace
