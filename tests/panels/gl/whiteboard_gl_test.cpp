// The whiteboard's compute pass paints exactly what the CPU pen paints: a dot, a segment,
// strokes at the board's edges, and the clear; only the stroke's own pixels are touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "panels/glwhiteboardcanvas.h"
#include "support/gltestsupport.h"

namespace {

class WhiteboardGLTest : public QvTest::GLTest {};

Whiteboard::Stroke Make(int x1, int y1, int x2, int y2, int red, float radius = 1.0f) {
    Whiteboard::Stroke s;
    s.startX = x1;
    s.startY = y1;
    s.endX = x2;
    s.endY = y2;
    s.red = red;
    s.green = 40;
    s.blue = 200;
    s.alpha = 255;
    s.radius = radius;
    return s;
}

int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) n += std::memcmp(&a[i], &b[i], 4) != 0;
    return n;
}

TEST_F(WhiteboardGLTest, TheComputePassPaintsWhatTheCpuPenPaints) {
    const glm::ivec2 size(61, 37);  // not a multiple of the 4 x 4 groups
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    GlWhiteboardCanvas gpu(size);
    ASSERT_TRUE(KZ::FileSystem::OpenFile("shaders/Whiteboard.cs").Valid()) << "the pass is not in the archive";
    ASSERT_TRUE(gpu.IsReady());
    CpuWhiteboardCanvas cpu(size);
    const Whiteboard::Stroke strokes[] = {
        Make(10, 10, 10, 10, 250),        // a dot
        Make(3, 30, 50, 12, 180),         // a slanted segment
        Make(0, 0, 60, 0, 90),            // along the top edge
        Make(60, 36, 60, 20, 60, 2.5f),   // the last column, a wider pen
    };
    std::vector<uint8_t> picture;
    for (const Whiteboard::Stroke& s : strokes) {
        gpu.Paint(s);
        cpu.Paint(s);
        gpu.ReadPixels(picture);
        ASSERT_EQ(picture.size(), cpu.GetPixels().size());
        EXPECT_EQ(Differences(picture, cpu.GetPixels()), 0) << "after the stroke ending at " << s.endX << ", " << s.endY;
    }
    int painted = 0;
    for (size_t i = 3; i < picture.size(); i += 4) painted += picture[i] != 0;
    EXPECT_GT(painted, 5 + 48 + 61);
    gpu.Clear();
    gpu.ReadPixels(picture);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), uint8_t(0)), static_cast<long>(picture.size()));
}

}  // namespace
