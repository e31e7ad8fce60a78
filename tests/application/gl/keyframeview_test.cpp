// Key frames of a project seen in the window `qvistor view PROJECT --keyframe-time T` opens:
// two key frames turn the project by 90 degrees about x; at 0, 2500 and 5000 ms the volume
// fills the box projected here on the CPU from the blended transform, and the window shows
// its background outside it. The host program itself writes the same picture from the key
// frames stored with the project.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "apps/qvistor/viewproject.h"
#include "capture/supplementalfilemanager/slidepicture.h"
#include "voxels/raster.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/itransformation.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

using KeyframePixels = std::vector<uint8_t>;

// A file that can't be opened gives an empty string, as the stream's iterator then equals the end
// at once. So a log that was never written only leaves a failure message short.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes whatever framebuffer is bound for reading and draws nothing itself, so it has to follow
// directly the call that leaves the wanted frame. Rows come from the bottom up, which is why the
// projected points below need no flip in y.
KeyframePixels ReadBackBuffer(int width, int height) {
    KeyframePixels pixels(size_t(width) * size_t(height) * 4);
    // Rows must lie without gaps for the vector's size to fit: with an alignment of 8 left set, an
    // odd width would pad each row and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Twice the signed area of the triangle o, a, b: positive when b lies left of the line from o to
// a, zero when the three are in line. For (0,0), (1,0), (0,1) it gives 1.
double Cross(const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
    return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
}

// Counter-clockwise convex hull (monotone chain).
std::vector<glm::vec2> Hull(std::vector<glm::vec2> points) {
    // Both passes below rely on this order, by x and then by y; the first point is then sure to be
    // a corner of the hull.
    std::sort(points.begin(), points.end(), [](const glm::vec2& a, const glm::vec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    // Room for the most the two passes can push: n points on the way out and n - 1 on the way
    // back.
    std::vector<glm::vec2> hull(2 * points.size());
    size_t k = 0;
    // The lower chain, left to right. A point that makes no left turn is dropped, and so is one in
    // line or repeated: of (0,0), (1,0), (2,0) the middle one goes.
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The upper chain, back from the last point but one. The limit t keeps the popping from eating
    // into the finished lower chain.
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The way back ends on the first point again, so the last entry is a duplicate.
    hull.resize(k - 1);
    return hull;
}

// Holds only for a convex, counter-clockwise outline, where an inner point lies left of every
// edge. Points on an edge count as inside; the modulo joins the last corner to the first.
bool Inside(const std::vector<glm::vec2>& hull, const glm::vec2& p) {
    for (size_t i = 0; i < hull.size(); ++i)
        if (Cross(hull[i], hull[(i + 1) % hull.size()], p) < 0) return false;
    return true;
}

// The changed counts are parts of the plain ones. Pixels in the band around the hull's edge and
// those beyond the ring are in none of them.
struct Coverage {
    int inside = 0, insideChanged = 0, outside = 0, outsideChanged = 0;
};

// KeyframePixels well inside the projected box (its hull shrunk by 20 % about its centre) and in a
// ring around it (beyond the hull grown by 20 %, within it grown by 60 %), and how many of
// each differ from the background.
Coverage Compare(const std::vector<glm::vec2>& hull, const KeyframePixels& picture, const KeyframePixels& background, int width,
                 int height) {
    // The mean of the corners lies within a convex hull, so scaling about it moves each edge
    // inwards or outwards evenly in proportion.
    glm::vec2 centre(0.0f);
    for (const glm::vec2& p : hull) centre += p / float(hull.size());
    auto scaled = [&](float f) {
        std::vector<glm::vec2> out;
        for (const glm::vec2& p : hull) out.push_back(centre + (p - centre) * f);
        return out;
    };
    // A corner 100 pixels from the centre moves to 80, 120 and 160 pixels. The band between 80 and
    // 120 is left unjudged, so the volume's soft or slightly shifted edge decides nothing.
    const auto inner = scaled(0.8f), outer = scaled(1.2f), ring = scaled(1.6f);
    Coverage c;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres lie at halves in the window coordinates the hull is given in.
            const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
            int difference = 0;
            for (int k = 0; k < 3; ++k) difference += std::abs(int(picture[i + k]) - int(background[i + k]));
            // The limit is for the three colour channels together: 8 levels in each make 24 and
            // still count as unchanged, 9 in each count as changed. Alpha is left out.
            const bool changed = difference > 24;
            if (Inside(inner, p)) {
                ++c.inside;
                c.insideChanged += changed;
            } else if (!Inside(outer, p) && Inside(ring, p)) {
                ++c.outside;
                c.outsideChanged += changed;
            }
        }
    return c;
}

TEST(KeyFrameViewTest, BlendedKeyFramesTurnTheProjectInTheWindow) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "turned", 1, 1));
    const std::string project = (dir / "turned").string();

    ExecutionDriver driver;
    driver.SetDecorated();
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    // Nothing but the volume and the room: no box lines, no key-frame frustums.
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    ConfigManager::SetBoolVariable("hideKeyFrameIndicatorsByDefault", true);
    driver.Update();
    qvApplication* app = driver.GetApp();
    Core& core = *app->GetCorePointer();

    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, project)));
    VoxelProject* opened = BaseProject::ToVoxelProject(core.GetProject());
    ASSERT_NE(opened, nullptr);
    ITransformation& placement = *opened->GetTransformation();
    const glm::mat4 start = placement.GetLocalTransform();
    // Multiplied on the right of the start pose, this turns the project about its own x axis and
    // not the room's.
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));
    KeyFrameManager& keyFrames = *core.GetKeyFrameManager();
    std::shared_ptr<ITrack> track = keyFrames.GetKeyFrameTrack(1);
    // AddKeyFrame is given a time but no pose, so each pose has to be set before its key frame is
    // added.
    core.GetMultiplayerClient()->UpdateProjectTransform(start);
    track->AddKeyFrame(0, 0, true);
    core.GetMultiplayerClient()->UpdateProjectTransform(start * turn);
    track->AddKeyFrame(5000, 0, true);

    const int width = app->GetScreenViewportSize().m_framebufferWidth;
    const int height = app->GetScreenViewportSize().m_framebufferHeight;
    std::vector<KeyframePixels> pictures;
    for (int time : {0, 2500, 5000}) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(QvTest::Succeeded(QvApp::ApplyKeyFrameTime(driver, time)));
        const std::string shot = (dir / ("shot-" + std::to_string(time) + ".png")).string();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(driver, shot)));
        pictures.push_back(ReadBackBuffer(width, height));

        // Smoothstep of the time between the key frames, as an angle about the data's x.
        const float u = float(time) / 5000.0f;
        // The blend runs 0, 0.5, 1 at the three times, hence 0, 45 and 90 degrees.
        const float angle = glm::radians(90.0f) * (3.0f * u * u - 2.0f * u * u * u);
        const glm::mat4 expected = start * glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1, 0, 0));
        const glm::mat4 actual = placement.GetLocalTransform();
        // The tolerance grows with the entry: 0.001 for an entry of 0, about 0.1 for one of 100.
        // Matrices are indexed by column first.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) ASSERT_NEAR(actual[c][r], expected[c][r], 1e-3f * (1.0f + std::fabs(expected[c][r])));
    }

    // The same window without the project is the background.
    const glm::vec3 correction = placement.GetCorrection();
    // Copied while the project is still open; the placement belongs to it and is not used after
    // the close.
    const aabbf box = placement.GetBoundingBox();
    KZ::VRWorldTransform& world = *core.GetVRWorldTransform();
    // Kept to be set again after the close: pictures are compared pixel by pixel, so a view that
    // moved would count as change everywhere.
    const glm::vec3 offset = world.GetOffset();
    const float rotation = world.GetRotation();
    (void)app->CloseOpenedProject();
    // Seen from where the pictures were taken.
    world.SetRotation(rotation);
    world.SetOffset(offset);
    ASSERT_TRUE(QvTest::Succeeded(QvApp::ScreenshotWhenStreamed(driver, (dir / "background.png").string())));
    const KeyframePixels background = ReadBackBuffer(width, height);

    const KZ::Camera& camera = *core.GetCamera();
    // One matrix serves all three times because the view was put back to where the pictures were
    // taken.
    const glm::mat4 toClip = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    // Walks the pictures in the order they were taken, so this loop's times must match those of
    // the loop above.
    int index = 0;
    std::vector<glm::vec2> halfway;
    for (int time : {0, 2500, 5000}) {
        SCOPED_TRACE(time);
        const float u = float(time) / 5000.0f;
        const float angle = glm::radians(90.0f) * (3.0f * u * u - 2.0f * u * u * u);
        // Read from the right: the correction scales the box's corner first, then the blended turn
        // and the start pose place it.
        const glm::mat4 model = start * glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1, 0, 0)) *
                                glm::scale(glm::mat4(1.0f), correction);
        std::vector<glm::vec2> corners;
        // Each bit of k picks the low or high side on one axis: k = 5 is max x, min y, max z.
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 corner((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                                   (k & 4) ? box.max.z : box.min.z);
            const glm::vec4 clip = toClip * model * glm::vec4(corner, 1.0f);
            // A corner behind the camera would be mirrored by the division by w and spoil the
            // hull.
            ASSERT_GT(clip.w, 0.0f);
            // From -1..1 to pixels: 0.5 across a window 800 wide becomes 0.75 * 800 = 600.
            corners.emplace_back((clip.x / clip.w * 0.5f + 0.5f) * float(width),
                                 (clip.y / clip.w * 0.5f + 0.5f) * float(height));
        }
        const std::vector<glm::vec2> hull = Hull(corners);
        if (time == 2500) halfway = hull;
        const Coverage c = Compare(hull, pictures[size_t(index++)], background, width, height);
        // Shares of a handful of pixels would prove nothing, as with a box almost out of view.
        ASSERT_GT(c.inside, 100);
        ASSERT_GT(c.outside, 100);
        // Of 1000 pixels inside more than 900 must have changed; of 1000 in the ring at most 20
        // may.
        EXPECT_GT(c.insideChanged, c.inside * 9 / 10) << c.insideChanged << " of " << c.inside << " inside";
        EXPECT_LT(c.outsideChanged, c.outside / 50 + 1) << c.outsideChanged << " of " << c.outside << " outside";
    }

    // The host program reads the key frames stored with the project: its picture at 2500 ms
    // shows the volume in the same box.
    const std::string shot = (dir / "host-2500.png").string();
    // A separate process, so the key frames set above can reach it only through what is stored in
    // the project's directory.
    const std::string command = std::string(QV_QVISTOR_APP) + " view " + project + " --keyframe-time 2500 --screenshot " +
                                shot + " > " + (dir / "host.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "host.log");
    // The script gets the two pictures and then the halfway hull as x y pairs, in pixels with y
    // counted from the bottom.
    std::string coverage = "/usr/bin/python3 " QV_PNG_COVERAGE " " + shot + " " + (dir / "background.png").string();
    for (const glm::vec2& p : halfway) coverage += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    EXPECT_EQ(std::system(coverage.c_str()), 0) << coverage;
}

// `qvistor render-project` of a project with key frames draws the project alone: the same
// picture as of a copy made before the key frames were added, without the frustums that mark
// them in the view.
TEST(KeyFrameViewTest, RenderProjectShowsNoKeyFrameFrustums) {
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "framed", 1, 1));
    const std::filesystem::path project = dir / "framed";
    const std::filesystem::path plain = dir / "plain";
    // Copied before the project is opened and given key frames, or the copy would hold them too.
    std::filesystem::copy(project, plain, std::filesystem::copy_options::recursive);
    {
        // The block ends the driver's life before the commands below open the same project from
        // other processes.
        ExecutionDriver driver;
        ASSERT_EQ(driver.Initialize(true), 0);
        driver.Update();
        Core& core = *driver.GetApp()->GetCorePointer();
        ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, project.string())));
        ITransformation& placement = *BaseProject::ToVoxelProject(core.GetProject())->GetTransformation();
        const glm::mat4 start = placement.GetLocalTransform();
        std::shared_ptr<ITrack> track = core.GetKeyFrameManager()->GetKeyFrameTrack(1);
        // Two key frames seen from where render-project looks: their frustums would stand in
        // its picture.
        core.GetMultiplayerClient()->UpdateProjectTransform(start);
        track->AddKeyFrame(0, 0, true);
        core.GetMultiplayerClient()->UpdateProjectTransform(
            start * glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 0, 1)));
        track->AddKeyFrame(3000, 0, true);
        // Without this check, key frames that were never added would make the two pictures agree
        // for nothing.
        ASSERT_EQ(track->GetKeyFrameTimes().size(), 2u);
        (void)driver.GetApp()->CloseOpenedProject();
    }
    // Uses EXPECT, since ASSERT can't stand in a function that returns a value. A failed run may
    // thus return an invalid picture, which the caller checks. The name keeps the two runs'
    // pictures and logs apart.
    const auto render = [&](const std::filesystem::path& from, const std::string& name) {
        const std::filesystem::path png = dir / (name + ".png");
        const std::string command = std::string(QV_QVISTOR_APP) + " render-project " + from.string() + " " +
                                    png.string() + " --size 320x240 --render \"Maximum Intensity\" > " +
                                    (dir / (name + ".log")).string() + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(dir / (name + ".log"));
        std::string why;
        Raster picture = SlidePicture::Read(png, why);
        EXPECT_TRUE(picture.Valid()) << why;
        return picture;
    };
    const Raster withKeyFrames = render(project, "keyframes");
    const Raster without = render(plain, "plain");
    ASSERT_TRUE(withKeyFrames.Valid() && without.Valid());
    ASSERT_EQ(withKeyFrames.GetSize(), without.GetSize());
    const glm::ivec3 size = without.GetSize();
    // The step from pixel to pixel in a row's bytes; the loop compares the first three bytes of
    // each.
    const int channels = int(Raster::GetBytesPerVoxel(without.GetDataType()));
    int differing = 0, lit = 0;
    for (int y = 0; y < size.y; ++y) {
        const uint8_t* a = withKeyFrames.GetScanLinePtr(y, 0);
        const uint8_t* b = without.GetScanLinePtr(y, 0);
        for (int x = 0; x < size.x * channels; x += channels) {
            int difference = 0;
            for (int k = 0; k < 3; ++k) difference += std::abs(int(a[x + k]) - int(b[x + k]));
            differing += difference > 24;
            lit += b[x] > 24;
        }
    }
    // At 320x240 more than 7680 pixels must be lit in their first channel, so that two black
    // pictures can't pass as equal.
    EXPECT_GT(lit, size.x * size.y / 10) << "the volume is not in the picture";
    EXPECT_EQ(differing, 0) << "pixels that only the key frames' picture shows";
}

}  // namespace
