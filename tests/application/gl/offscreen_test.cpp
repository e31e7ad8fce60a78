// Pictures of the scene under Xvfb: an off-screen render against the window's own picture,
// the screen grab's size check, the stereo panorama's layout and faces, and the cube map's
// TGA files (read back independently) with a working folder that takes no files.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzglutils.h"
#include "kzframework/kzvrworldtransform.h"
#include "application/frame/panoramamap.h"
#include "support/testsupport.h"

namespace {

class OffScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window's back buffer is read at 640 x 480.
        QvTest::UseFullWindow();
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetIntVariable("skyboxID", 0);
        ConfigManager::SetBoolVariable("MSAA", false);
        ConfigManager::SetBoolVariable("useMSAA", false);
        ConfigManager::SetBoolVariable("FXAA", false);
        ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
        ConfigManager::SaveConfig();
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.BringForeground();
        m_driver.Update();
        ASSERT_TRUE(m_driver.IsRunningForeground());
    }
    qvApplication& App() { return *m_driver.GetApp(); }
    Core& TheCore() { return *App().GetCorePointer(); }

    // What the window shows at 640 x 480: the frame drawn into the back buffer and read
    // back as rows padded to 4 bytes, bottom row first (a raster's layout).
    std::vector<unsigned char> WindowPicture(int width, int height) {
        KZ::ScreenBufferSizes sizes;
        sizes.m_framebufferWidth = sizes.m_windowWidth = width;
        sizes.m_framebufferHeight = sizes.m_windowHeight = height;
        App().SetScreenViewportSize(sizes);
        App().DrawAll();
        const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
        std::vector<unsigned char> rows(stride * size_t(height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        return rows;
    }

    ExecutionDriver m_driver;
};

// Bytes of a raster's padded rows, the padding left out.
size_t CountDifferences(const Raster& raster, const std::vector<unsigned char>& rows, int& largest) {
    const glm::ivec3 size = raster.GetSize();
    const size_t stride = raster.GetScanLineSizeAligned(), used = size_t(size.x) * raster.GetBytesPerVoxel();
    size_t differing = 0;
    largest = 0;
    for (int y = 0; y < size.y; ++y) {
        const unsigned char* a = raster.GetScanLinePtr(y, 0);
        const unsigned char* b = rows.data() + size_t(y) * stride;
        for (size_t i = 0; i < used; ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            if (d) ++differing;
            largest = std::max(largest, d);
        }
    }
    return differing;
}

TEST_F(OffScreenTest, OffScreenRenderEqualsTheWindowsPictureOfTheSameView) {
    constexpr int w = 640, h = 480;
    const std::vector<unsigned char> window = WindowPicture(w, h);
    const Raster picture = App().OffScreenRender(glm::ivec2(w, h), false, 60.0f);
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.GetDataType(), Raster::RGB8);
    EXPECT_EQ(picture.GetSize(), glm::ivec3(w, h, 1));
    EXPECT_EQ(picture.GetScanLineSizeAligned(), size_t(w) * 3);
    int largest = 0;
    EXPECT_EQ(CountDifferences(picture, window, largest), 0u) << "largest difference " << largest;
    // Not a blank picture: the room's walls and its display fill the view.
    int lit = 0;
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) lit += picture.GetScanLinePtr(y, 0)[x * 3] > 40;
    EXPECT_GT(lit, (w / 8) * (h / 8) / 2);
    EXPECT_EQ(App().GetVRViewportSize().m_framebufferWidth, w);
    EXPECT_NEAR(App().GetPixelsPerRadian(), h * 0.95492965f, 1e-3f);

    // Multisampled, the resolved picture differs from the window's at most along edges.
    ConfigManager::SetBoolVariable("useMSAA", true);
    const Raster smooth = App().OffScreenRender(glm::ivec2(w, h), true, 60.0f);
    ASSERT_TRUE(smooth.Valid());
    EXPECT_EQ(smooth.GetDataType(), Raster::RGBA8);
    EXPECT_EQ(smooth.GetSize(), glm::ivec3(w, h, 1));
    size_t far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) far += std::abs(int(smooth.GetScanLinePtr(y, 0)[x * 4]) - int(window[size_t(y) * w * 3 + x * 3])) > 40;
    EXPECT_LT(far, size_t(w) * h / 50);
    EXPECT_FALSE(CheckGLError(true));
}

TEST_F(OffScreenTest, GrabScreenReadsTheBoundTextureOnlyAtItsOwnSize) {
    // 10 x 3 texels: RGB rows of 30 bytes, padded to 32 in the raster.
    constexpr int w = 10, h = 3;
    std::vector<unsigned char> texels(size_t(w) * h * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>(i * 7 + 1);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    const Raster rgb = App().GrabScreen(glm::ivec2(w, h), false);
    ASSERT_TRUE(rgb.Valid());
    EXPECT_EQ(rgb.GetDataType(), Raster::RGB8);
    EXPECT_EQ(rgb.GetScanLineSizeAligned(), 32u);
    const Raster rgba = App().GrabScreen(glm::ivec2(w, h), true);
    ASSERT_TRUE(rgba.Valid());
    EXPECT_EQ(rgba.GetDataType(), Raster::RGBA8);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* texel = &texels[(size_t(y) * w + x) * 4];
            EXPECT_EQ(std::memcmp(rgb.GetScanLinePtr(y, 0) + x * 3, texel, 3), 0) << x << "," << y;
            EXPECT_EQ(std::memcmp(rgba.GetScanLinePtr(y, 0) + x * 4, texel, 4), 0) << x << "," << y;
        }
    }

    // Another size would overrun or half-fill the raster: refused, with the sizes said.
    for (const glm::ivec2 wrong : {glm::ivec2(w + 1, h), glm::ivec2(w, h - 1), glm::ivec2(0, 0)}) {
        QvTest::LogRecorder log;
        EXPECT_FALSE(App().GrabScreen(wrong, false).Valid());
        EXPECT_TRUE(log.Contains("the bound texture is 10 x 3")) << log.Text();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    QvTest::LogRecorder log;
    EXPECT_FALSE(App().GrabScreen(glm::ivec2(w, h), false).Valid());
    EXPECT_TRUE(log.Contains("no texture is bound")) << log.Text();
}

struct StereoCase {
    const char* mode;
    int width;
    int faceSize;
    int eyeRows;
};

TEST_F(OffScreenTest, StereoPanoramaStacksTwoEyesSampledFromTheFaceRenders) {
    for (const StereoCase c : {StereoCase{"mp4", 256, 64, 128}, StereoCase{"Stereo for Phone", 256, 128, 128}}) {
        SCOPED_TRACE(c.mode);
        ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
        KZ::Camera& camera = *TheCore().GetCamera();
        camera.SetPosition(glm::vec3(0.2f, -0.5f, 1.4f));
        camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        TheCore().GetVRWorldTransform()->SetRotation(0.0f);
        const Raster panorama = App().OffScreenRenderStereoVR(glm::ivec2(c.width, 99), true);
        ASSERT_TRUE(panorama.Valid());
        EXPECT_EQ(panorama.GetDataType(), Raster::RGB8);
        EXPECT_EQ(panorama.GetSize(), glm::ivec3(c.width, c.width, 1));
        EXPECT_EQ(camera.GetPosition(), glm::vec3(0.0f, 1.0f, 2.0f));
        EXPECT_NEAR(glm::distance(camera.GetDirection(), glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);

        // Eye 0 stands 16 mm to the right (+x); its forward face, rendered again from there,
        // is what the panorama shows wherever the map samples that face.
        const int f = c.faceSize;
        camera.SetPosition(glm::vec3(0.2f + 0.016f, -0.5f, 1.4f));
        camera.SetTarget(glm::vec3(0.2f + 0.016f, 0.5f, 1.4f));
        const Raster forward = App().OffScreenRender(glm::ivec2(f, f), false, 90.0f);
        ASSERT_TRUE(forward.Valid());
        const bool phone = std::string(c.mode) == "Stereo for Phone";
        const PanoramaMap map(f, phone);
        int compared = 0, differing = 0;
        for (int k = 0; k < c.eyeRows; ++k) {
            for (int j = 0; j < map.GetWidth(); ++j) {
                const uint32_t sample = map.GetSample(j, phone ? 2 * k : k);
                if (sample / uint32_t(f * f) != 2) continue;
                const int row = int(sample / f % f), column = int(sample % f);
                ++compared;
                differing += std::memcmp(panorama.GetScanLinePtr(k, 0) + j * 3, forward.GetScanLinePtr(row, 0) + column * 3, 3) != 0;
            }
        }
        EXPECT_GT(compared, c.eyeRows * map.GetWidth() / 10);
        EXPECT_EQ(differing, 0);
    }
    // Too narrow for one face pixel: refused.
    QvTest::LogRecorder log;
    EXPECT_FALSE(App().OffScreenRenderStereoVR(glm::ivec2(1, 1), false).Valid());
    EXPECT_TRUE(log.Contains("too small")) << log.Text();
}

// The working folder for one test, put back afterwards.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// A TGA as the format describes it: 18-byte header, BGR pixels, bottom row first unless bit
// 5 of the descriptor says otherwise. Returns RGB rows top first.
bool ReadTGA(const std::string& bytes, int& width, int& height, std::vector<unsigned char>& rgb) {
    if (bytes.size() < 18) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (b[2] != 2 || b[16] != 24 || b[1] != 0) return false;
    width = b[12] | (b[13] << 8);
    height = b[14] | (b[15] << 8);
    const size_t start = 18 + b[0];
    if (bytes.size() != start + size_t(width) * height * 3) return false;
    const bool topFirst = (b[17] & 0x20) != 0;
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = b + start + size_t(topFirst ? y : height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x) {
            rgb[(size_t(y) * width + x) * 3] = line[x * 3 + 2];
            rgb[(size_t(y) * width + x) * 3 + 1] = line[x * 3 + 1];
            rgb[(size_t(y) * width + x) * 3 + 2] = line[x * 3];
        }
    }
    return true;
}

TEST_F(OffScreenTest, CubeMapWritesSixTGAFilesThatOtherReadersDecode) {
    constexpr const char* k_files[] = {"xp.tga", "xn.tga", "yp.tga", "yn.tga", "zp.tga", "zn.tga"};
    QvTest::ScratchDir dir;
    {
        WorkingFolder folder(dir.Path());
        ASSERT_TRUE(App().GenerateCubeMap());
    }
    const bool ffmpeg = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    if (!ffmpeg) std::fprintf(stderr, "ffmpeg is not installed: the TGA files are read by the test's reader alone\n");
    int lit = 0;
    for (const char* name : k_files) {
        SCOPED_TRACE(name);
        const std::string bytes = QvTest::ReadFileBytes(dir / name);
        ASSERT_EQ(bytes.size(), 786450u);
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadTGA(bytes, width, height, rgb));
        EXPECT_EQ(width, 512);
        EXPECT_EQ(height, 512);
        for (unsigned char v : rgb) lit += v > 30;
        if (!ffmpeg) continue;
        const std::string out = (dir / (std::string(name) + ".rgb")).string();
        const std::string command = "ffmpeg -hide_banner -loglevel error -y -i '" + (dir / name).string() +
                                    "' -f rawvideo -pix_fmt rgb24 '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(QvTest::ReadFileBytes(out) == std::string(rgb.begin(), rgb.end()));
    }
    // The room is around the point of view: most faces show its lit walls.
    EXPECT_GT(lit, 6 * 512 * 512);
    EXPECT_TRUE(CheckGLError(false) == false);

    // A folder that takes no files (even for root) and a folder removed while it was the
    // working folder: the failure is reported and no file is left behind.
    {
        QvTest::LogRecorder log;
        WorkingFolder folder("/proc");
        EXPECT_FALSE(App().GenerateCubeMap());
        EXPECT_TRUE(log.Contains("The cube map was not written into the working folder /proc")) << log.Text();
        EXPECT_FALSE(std::filesystem::exists("/proc/xp.tga"));
    }
    QvTest::ScratchDir gone;
    {
        const std::filesystem::path path = gone / "removed";
        std::filesystem::create_directory(path);
        WorkingFolder folder(path);
        std::filesystem::remove(path);
        QvTest::LogRecorder log;
        EXPECT_FALSE(App().GenerateCubeMap());
        EXPECT_TRUE(log.Contains("it no longer exists")) << log.Text();
    }
}

}  // namespace
