// The stereo panorama's sampling map: every sample inside its face, the face pixels agree
// with the camera each face is rendered with, and a panorama of six plain faces matches
// FFmpeg's v360 conversion of the same cube map.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "application/frame/panoramamap.h"
#include "support/testsupport.h"

namespace {

struct Decoded {
    int face, row, column;
};
Decoded Decode(const PanoramaMap& map, uint32_t sample) {
    const uint32_t f = uint32_t(map.GetFaceSize());
    return {int(sample / (f * f)), int(sample / f % f), int(sample % f)};
}

TEST(PanoramaMap, EverySampleStaysInsideItsFace) {
    for (const bool phone : {false, true}) {
        for (const int faceSize : {1, 2, 3, 7, 64, 129}) {
            SCOPED_TRACE(std::to_string(faceSize) + (phone ? " phone" : " PC"));
            const PanoramaMap map(faceSize, phone);
            ASSERT_EQ(map.GetWidth(), (phone ? 2 : 4) * faceSize);
            ASSERT_EQ(map.GetHeight(), 2 * faceSize);
            for (int j = 0; j < map.GetWidth(); ++j) {
                for (int k = 0; k < map.GetHeight(); ++k) {
                    const Decoded d = Decode(map, map.GetSample(j, k));
                    ASSERT_LT(d.face, 6);
                    ASSERT_LT(d.row, faceSize);
                    ASSERT_LT(d.column, faceSize);
                }
            }
        }
    }
    // The unclamped coordinates do reach the face size, where a row lies exactly on the seam
    // between a side face and the top (latitude π/4 at the centre of a side).
    bool reachesEdge = false;
    for (int j = 0; j < 256 && !reachesEdge; ++j) {
        for (int k = 0; k < 128 && !reachesEdge; ++k) {
            const PanoramaMap::Entry e = PanoramaMap::Compute(64, 256, 128, 1.0, j, k);
            reachesEdge = e.column >= 64.0 || e.row >= 64.0;
        }
    }
    EXPECT_TRUE(reachesEdge);
    EXPECT_TRUE(PanoramaMap(0, false).IsEmpty());
    EXPECT_TRUE(PanoramaMap(-4, false).IsEmpty());
}

// Each face is rendered from the eye towards q - r, q + n, ... with a 90-degree square view,
// up along z (the top and bottom faces tilted a little towards the front). Direction
// (X forward, Y right, Z up) of a map entry must land on the entry's face pixel.
TEST(PanoramaMap, FacePixelsAreWhereTheFaceCamerasSeeTheDirection) {
    constexpr int f = 64;
    const double pi = 3.14159265358979323846;
    const glm::vec3 n(0.0f, 1.0f, 0.0f), r(1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
    const glm::vec3 tilt(0.0f, 0.00001f, 1.0f);
    const glm::vec3 targets[6] = {glm::vec3(tilt.x, tilt.y, -1.0f), -r, n, r, -n, tilt};
    std::array<glm::mat4, 6> viewProjection;
    for (int face = 0; face < 6; ++face) {
        KZ::Camera camera;
        camera.SetNearFar(0.07f, 100.0f);
        camera.SetUp(z);
        camera.SetPosition(glm::vec3(0.0f));
        camera.SetTarget(targets[face]);
        camera.SetPerspective(90.0f, 1.0f);
        camera.UpdateProjection();
        camera.UpdateMatrices();
        viewProjection[size_t(face)] = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    }
    int checked = 0;
    for (int j = 0; j < 4 * f; j += 3) {
        for (int k = 1; k < 2 * f; k += 3) {
            const PanoramaMap::Entry e = PanoramaMap::Compute(f, 4 * f, 2 * f, 1.0, j, k);
            const double lon = pi * (2.0 * j / (4 * f) - 1.0), lat = pi / 2 * (2.0 * k / (2 * f) - 1.0);
            const glm::vec3 local(float(std::cos(lat) * std::cos(lon)), float(std::sin(lon) * std::cos(lat)),
                                  float(std::sin(lat)));
            const glm::vec3 world = local.x * n + local.y * r + local.z * z;
            const glm::vec4 clip = viewProjection[size_t(e.face)] * glm::vec4(world, 1.0f);
            ASSERT_GT(clip.w, 0.0f) << "face " << e.face << " looks away from " << j << "," << k;
            const double x = (clip.x / clip.w + 1.0) * 0.5 * f, y = (clip.y / clip.w + 1.0) * 0.5 * f;
            ASSERT_NEAR(e.column, x, 1e-3 * f) << "face " << e.face << " at " << j << "," << k;
            ASSERT_NEAR(e.row, y, 1e-3 * f) << "face " << e.face << " at " << j << "," << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000);
    // The centre column at the horizon looks straight ahead: face 2 near its centre.
    const PanoramaMap::Entry ahead = PanoramaMap::Compute(512, 2048, 1024, 1.0, 1024, 512);
    EXPECT_EQ(ahead.face, 2);
    EXPECT_NEAR(ahead.column, 256.0, 0.5);
    EXPECT_NEAR(ahead.row, 256.0, 0.5);
}

TEST(PanoramaMap, SampleRefusesFacesOfAnotherSize) {
    const PanoramaMap map(8, false);
    std::array<Raster, 6> faces;
    for (Raster& face : faces) face = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
    Raster eye = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(32, 16, 1));
    EXPECT_TRUE(map.Sample(faces, eye, 1));
    faces[3] = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 7, 1));
    EXPECT_FALSE(map.Sample(faces, eye, 1));
    faces[3] = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(8, 8, 1));
    EXPECT_FALSE(map.Sample(faces, eye, 1));
    faces[3] = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
    Raster halfEye = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(32, 8, 1));
    EXPECT_FALSE(map.Sample(faces, halfEye, 1));
    EXPECT_TRUE(map.Sample(faces, halfEye, 2));
}

// A plain colour per face; the cube map handed to FFmpeg as one 6x1 strip in its default
// order right, left, up, down, front, back.
constexpr std::array<std::array<uint8_t, 3>, 6> k_faceColours = {{
    {{200, 40, 40}},   // 0 below
    {{40, 200, 40}},   // 1 left
    {{40, 40, 200}},   // 2 forward
    {{220, 220, 30}},  // 3 right
    {{30, 220, 220}},  // 4 behind
    {{220, 30, 220}},  // 5 above
}};
constexpr int k_ffmpegOrder[6] = {3, 1, 5, 0, 2, 4};

bool HaveFFmpeg() { return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0; }

struct Layout {
    const char* name;
    bool phone;
    const char* projection;  // FFmpeg's name of the output
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class PanoramaAgainstFFmpeg : public ::testing::TestWithParam<Layout> {};

TEST_P(PanoramaAgainstFFmpeg, MatchesV360AwayFromSeams) {
    if (!HaveFFmpeg()) GTEST_SKIP() << "ffmpeg is not installed: the v360 comparison did not run";
    const Layout layout = GetParam();
    constexpr int f = 512;
    const PanoramaMap map(f, layout.phone);
    const int width = map.GetWidth(), height = map.GetHeight();
    ASSERT_EQ(width, layout.phone ? 1024 : 2048);

    std::array<Raster, 6> faces;
    for (int face = 0; face < 6; ++face) {
        faces[size_t(face)] = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(f, f, 1));
        for (int y = 0; y < f; ++y) {
            unsigned char* line = faces[size_t(face)].GetScanLinePtr(y, 0);
            for (int x = 0; x < f; ++x) std::copy_n(k_faceColours[size_t(face)].data(), 3, line + x * 3);
        }
    }
    Raster eye = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    ASSERT_TRUE(map.Sample(faces, eye, 1));

    QvTest::ScratchDir dir;
    std::string strip = "P6\n" + std::to_string(6 * f) + " " + std::to_string(f) + "\n255\n";
    for (int y = 0; y < f; ++y)
        for (int slot = 0; slot < 6; ++slot)
            for (int x = 0; x < f; ++x)
                strip.append(reinterpret_cast<const char*>(k_faceColours[size_t(k_ffmpegOrder[slot])].data()), 3);
    QvTest::WriteFileBytes(dir / "cube.ppm", strip);
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -i '" + (dir / "cube.ppm").string() +
                                "' -vf v360=input=c6x1:output=" + layout.projection +
                                ":interp=near:w=" + std::to_string(width) + ":h=" + std::to_string(height) +
                                " -pix_fmt rgb24 -f rawvideo '" + (dir / "pano.rgb").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string reference = QvTest::ReadFileBytes(dir / "pano.rgb");
    ASSERT_EQ(reference.size(), size_t(width) * height * 3);

    // FFmpeg's rows run top down, ours bottom up. Pixels within two of a colour change in our
    // picture are seams and are not compared.
    auto ours = [&](int x, int top) { return eye.GetScanLinePtr(height - 1 - top, 0) + size_t(x) * 3; };
    constexpr int k_margin = 2;
    size_t compared = 0, differing = 0;
    std::string firstDifference;
    for (int top = k_margin; top < height - k_margin; ++top) {
        for (int x = k_margin; x < width - k_margin; ++x) {
            const unsigned char* centre = ours(x, top);
            bool seam = false;
            for (int dy = -k_margin; dy <= k_margin && !seam; ++dy)
                for (int dx = -k_margin; dx <= k_margin && !seam; ++dx)
                    seam = std::memcmp(ours(x + dx, top + dy), centre, 3) != 0;
            if (seam) continue;
            ++compared;
            const char* theirs = reference.data() + (size_t(top) * width + x) * 3;
            if (std::memcmp(theirs, centre, 3) != 0) {
                if (differing++ == 0)
                    firstDifference = "at (" + std::to_string(x) + ", " + std::to_string(top) + ") ours " +
                                      std::to_string(centre[0]) + "," + std::to_string(centre[1]) + "," +
                                      std::to_string(centre[2]) + " ffmpeg " + std::to_string(uint8_t(theirs[0])) +
                                      "," + std::to_string(uint8_t(theirs[1])) + "," + std::to_string(uint8_t(theirs[2]));
            }
        }
    }
    EXPECT_GT(compared, size_t(width) * height * 9 / 10);
    EXPECT_EQ(differing, 0u) << firstDifference;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PanoramaAgainstFFmpeg,
                         ::testing::Values(Layout{"PC", false, "e"}, Layout{"Phone", true, "hequirect"}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
