// The splash under Xvfb: a 400 x 300 picture stands centred in the work area in a window of its
// own whose pixels are the picture's, and deleting the splash takes the window away.
#include <gtest/gtest.h>
#include <png.h>
// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/x11layer.h"
#include "application/frame/splashscreen.h"
#include "splashtestpng.h"
#include "support/xwindowsearch.h"

namespace {

std::vector<unsigned long> SplashWindows() {
    // Only this process's splash: other engines may be starting on the same display.
    return QvTest::SearchWindows("--all --pid " + std::to_string(getpid()) + " --class '^SplashWindow$'");
}

TEST(SplashScreenWindowTest, PictureStandsCentredUntilTheSplashGoes) {
    // Four quadrants: opaque red, half-transparent green, opaque grey-blue, fully transparent.
    const int w = 400, h = 300;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    const uint8_t quadrant[4][4] = {{255, 0, 0, 255}, {0, 200, 0, 128}, {10, 20, 30, 255}, {90, 90, 90, 0}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int q = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
            std::copy(quadrant[q], quadrant[q] + 4, rgba.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    int ax = 0, ay = 0, aw = 0, ah = 0;
    ASSERT_TRUE(Platform::X11::GetWorkArea(ax, ay, aw, ah)) << "no X display";
    {
        SplashScreen splash(SplashTest::Png(w, h, PNG_COLOR_TYPE_RGBA, 8, rgba));
        ASSERT_TRUE(splash.IsLoaded());
        splash.Show();
        EXPECT_EQ(splash.GetPosition(), SplashScreen::Centre({ax, ay}, {aw, ah}, {w, h}));
        const std::vector<unsigned long> windows = SplashWindows();
        ASSERT_EQ(windows.size(), 1u);

        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, windows[0], &attributes));
        EXPECT_EQ(attributes.x, (aw - w) / 2 + ax);
        EXPECT_EQ(attributes.y, (ah - h) / 2 + ay);
        EXPECT_EQ(attributes.width, w);
        EXPECT_EQ(attributes.height, h);
        EXPECT_EQ(attributes.map_state, IsViewable);
        XImage* image = XGetImage(display, windows[0], 0, 0, w, h, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        // Premultiplied: the half-transparent green is (0, 100, 0) with alpha 128 where the
        // visual keeps alpha.
        const struct {
            int x, y;
            unsigned r, g, b, a;
        } pixels[] = {{10, 10, 255, 0, 0, 255}, {300, 10, 0, 100, 0, 128}, {10, 200, 10, 20, 30, 255},
                      {300, 200, 0, 0, 0, 0}};
        for (const auto& p : pixels) {
            const unsigned long pixel = XGetPixel(image, p.x, p.y);
            EXPECT_EQ((pixel >> 16) & 0xFF, p.r) << p.x << "," << p.y;
            EXPECT_EQ((pixel >> 8) & 0xFF, p.g) << p.x << "," << p.y;
            EXPECT_EQ(pixel & 0xFF, p.b) << p.x << "," << p.y;
            if (attributes.depth == 32) {
                EXPECT_EQ((pixel >> 24) & 0xFF, p.a) << p.x << "," << p.y;
            }
        }
        XDestroyImage(image);
        XCloseDisplay(display);
    }
    EXPECT_TRUE(SplashWindows().empty()) << "deleting the shown splash closes its window";
}

TEST(SplashScreenWindowTest, NeverShownSplashLeavesNothingBehind) {
    {
        SplashScreen splash(SplashTest::Png(8, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(8 * 4 * 3, 60)));
        EXPECT_TRUE(splash.IsLoaded());
        EXPECT_TRUE(splash.IsHidden());
    }
    EXPECT_TRUE(SplashWindows().empty());
}

}  // namespace
