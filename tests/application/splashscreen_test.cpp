// The splash's picture reader headless: what it accepts, how it stores the pixels, where the
// window goes, and damaged files.
#include "application/frame/splashscreen.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "splashtestpng.h"

namespace {

TEST(SplashScreenTest, StoresPremultipliedBGRAAndPaddedBGRRows) {
    SplashScreen::Image image;
    // RGBA (200, 100, 50, 128) becomes (25, 50, 100, 128) in blue-green-red-alpha order.
    const std::string rgba = SplashTest::Png(2, 1, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 50, 128, 10, 20, 30, 255});
    ASSERT_EQ(SplashScreen::Decode(rgba.data(), rgba.size(), image), SplashScreen::DecodeResult::Ok);
    EXPECT_EQ(image.bytesPerPixel, 4);
    // Each colour is scaled by alpha / 255: 200 * 128 / 255 is about 100.4 and is stored as 100.
    // The opaque second pixel keeps its values and only changes their order.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{25, 50, 100, 128, 30, 20, 10, 255}));
    // RGB: red and blue swap; 3 pixels make 9 bytes, padded to 12 per row.
    const std::string rgb = SplashTest::Png(3, 2, PNG_COLOR_TYPE_RGB, 8,
                                            {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    // The same image object is used again, so a decode must replace the earlier size and pixels,
    // not append to them.
    ASSERT_EQ(SplashScreen::Decode(rgb.data(), rgb.size(), image), SplashScreen::DecodeResult::Ok);
    EXPECT_EQ(image.stride, 12u);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,  //
                                                  13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0}));
}

TEST(SplashScreenTest, OtherFormatsGiveNoSplashAndDamageIsRefused) {
    SplashScreen::Image image;
    const std::string deep = SplashTest::Png(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0, 1, 0, 2, 0, 3, 0, 4});
    // These files are sound but in a format the splash does not take, so the result is Unsupported
    // and not Damaged.
    EXPECT_EQ(SplashScreen::Decode(deep.data(), deep.size(), image), SplashScreen::DecodeResult::Unsupported);
    const std::string palette = SplashTest::Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    EXPECT_EQ(SplashScreen::Decode(palette.data(), palette.size(), image), SplashScreen::DecodeResult::Unsupported);
    const std::string grey = SplashTest::Png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {7});
    EXPECT_EQ(SplashScreen::Decode(grey.data(), grey.size(), image), SplashScreen::DecodeResult::Unsupported);

    const std::string good = SplashTest::Png(16, 16, PNG_COLOR_TYPE_RGBA, 8, std::vector<uint8_t>(16 * 16 * 4, 90));
    std::string why;
    // The cuts fall in different parts of the file: nothing at all, inside the 8-byte signature,
    // inside the header chunk, inside the start of the next chunk, and one byte before the 12-byte
    // end chunk, which takes the last checksum byte too.
    for (size_t cut : {size_t(0), size_t(7), size_t(20), size_t(40), good.size() - 13}) {
        const std::string truncated = good.substr(0, cut);
        EXPECT_EQ(SplashScreen::Decode(truncated.data(), truncated.size(), image, &why),
                  SplashScreen::DecodeResult::Damaged)
            << cut;
    }
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;  // inside the compressed data: a CRC or inflate error
    EXPECT_EQ(SplashScreen::Decode(flipped.data(), flipped.size(), image, &why), SplashScreen::DecodeResult::Damaged);
    EXPECT_FALSE(why.empty());
    // A damaged picture makes no window and no fault.
    SplashScreen splash(flipped);
    // The constructor takes the bytes of the file and reports failure through IsLoaded; calling
    // Show afterwards must leave the splash hidden.
    EXPECT_FALSE(splash.IsLoaded());
    splash.Show();
    EXPECT_TRUE(splash.IsHidden());
}

TEST(SplashScreenTest, StandsInTheMiddleOfTheWorkArea) {
    // Half of the free space goes on each side: (1920 - 400) / 2 = 760 and (1040 - 300) / 2 = 370.
    EXPECT_EQ(SplashScreen::Centre({0, 0}, {1920, 1040}, {400, 300}), glm::ivec2(760, 370));
    // The origin of the work area is added: 100 + (1280 - 400) / 2 = 540 and 30 + (994 - 300) / 2
    // = 377.
    EXPECT_EQ(SplashScreen::Centre({100, 30}, {1280, 994}, {400, 300}), glm::ivec2(540, 377));
}

}  // namespace
