// The volume draw end to end: a phantom of spheres converted into a project, drawn off-screen
// with each shipped render and compared with a ray march on the CPU; cut planes; blocks that
// never arrive.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "volume/octreedriver/dataslicerenderer.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/octreedriverhost.h"
#include "volume/octreedriver/shownbox.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "octreefakes.h"
#include "projectfileio/projectio.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "volumedraw_reference.h"
#include "support/openedproject.h"

namespace {

// The phantom and the ray march are built in their own, optimised file.
using VolumeDrawReference::k_drawSide;
using VolumeDrawReference::k_spheres;
using VolumeDrawReference::PhantomVoxel;
using VolumeDrawReference::Reference;
using VolumeDrawReference::Sphere;

// The phantom, over a background of `floor` when one is given (every block and cell then
// holds a value that shows).
class PhantomSource : public IReader {
public:
    explicit PhantomSource(uint8_t floor = 0) : m_floor(floor) {}
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        if (glm::any(glm::lessThan(offset, glm::ivec3(0))) || glm::any(glm::greaterThan(offset + size, GetSize())))
            return Raster();
        Raster r = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::SingleChannel),
                                          size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                unsigned char* line = r.GetScanLinePtr(y, z);
                for (int x = 0; x < size.x; ++x)
                    line[x] = std::max(PhantomVoxel(offset.x + x, offset.y + y, offset.z + z), m_floor);
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(k_drawSide); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    uint8_t m_floor;
};

class VolumeDrawTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        s_converted = Convert("phantom", 0);
    }
    static bool Convert(const char* name, uint8_t floor) {
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(s_dir->Path(), name));
        ConversionDriver conversion(false);
        conversion.SetMaxBlockVoxels(32 * 32 * 32);
        conversion.SetInput(DataProvider(std::make_shared<PhantomSource>(floor)));
        conversion.SetOutput(project);
        (void)conversion.Start();
        return conversion.GetOutcome().IsOk();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        QvTest::GLTest::SetUp();
        ASSERT_TRUE(s_converted);
        QvTest::LoadShippedRenders();
        ASSERT_FALSE(RenderSchemes::GetRenders().empty());
        m_project = QvTest::OpenProjectLogged(*s_dir / "phantom");
        ASSERT_FALSE(m_project.IsEmpty());
        ASSERT_EQ(m_project.GetPyramidHeight(), 1);
        ASSERT_EQ(m_project.GetBlockSize(), glm::ivec3(32));
    }
    void TearDown() override {
        m_project = ProjectIO::Project();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    VolumeSnapshot Render(VolumeSnapshotOptions options) {
        options.width = 160;
        options.height = 120;
        options.timeLimitMs = 20000;
        VolumeSnapshot snapshot;
        std::string error;
        EXPECT_TRUE(RenderVolumeSnapshot(m_project, options, snapshot, error)) << error;
        EXPECT_EQ(snapshot.missingBlocks, 0);
        return snapshot;
    }

    // Looking along -y (the spheres side by side), a little from above.
    VolumeSnapshot RenderSideView(const char* render, bool high) {
        VolumeSnapshotOptions options;
        options.render = render;
        options.azimuth = 90.0f;
        options.elevation = 10.0f;
        options.highQuality = high;
        return Render(options);
    }

    static float Alpha(const VolumeSnapshot& s, int x, int y) {
        return float(s.rgba[(size_t(y) * size_t(s.width) + size_t(x)) * 4 + 3]) / 255.0f;
    }
    // The brightest colour component: what the written picture (colour over black) shows.
    static float Colour(const VolumeSnapshot& s, int x, int y) {
        const uint8_t* p = &s.rgba[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
        return float(std::max({p[0], p[1], p[2]})) / 255.0f;
    }

    // March the ray of pixel (x, y) (top row 0) through the analytic phantom.
    static Reference March(const VolumeSnapshot& s, int x, int y, float margin, const std::vector<glm::vec4>& planes) {
        return VolumeDrawReference::March(s, x, y, margin, planes);
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_converted;
    ProjectIO::Project m_project;
};

QvTest::ScratchDir* VolumeDrawTest::s_dir = nullptr;
bool VolumeDrawTest::s_converted = false;

// Maximum intensity: the picture's opacity and its colour over black (grey palette, window
// 0 to 1) are the largest normalised value along the ray, within 3/255 plus 2 % wherever the
// ray's maximum is decided; view-dependent, fixed-level and high-resolution draws alike.
TEST_F(VolumeDrawTest, MaximumIntensityMatchesTheRayMaximumInEveryMode) {
    struct Mode {
        const char* name;
        int level;
        bool high;
        float margin;
        int turnFrames = 0;
    } modes[] = {{"view", -1, false, 2.5f},
                 {"coarsest level", 0, false, 3.5f},
                 {"finest level", 1, false, 2.5f},
                 {"high resolution", -1, true, 2.5f},
                 {"view standing still after turning", -1, false, 2.5f, 6}};
    for (const Mode& mode : modes) {
        VolumeSnapshotOptions options;
        options.turnFrames = mode.turnFrames;
        options.render = "Maximum Intensity";
        options.azimuth = 90.0f;  // looking along -y: the spheres side by side
        options.elevation = 10.0f;
        options.level = mode.level;
        options.highQuality = mode.high;
        const VolumeSnapshot s = Render(options);
        ASSERT_EQ(s.rgba.size(), size_t(160 * 120 * 4));
        int decided = 0, bright = 0, dim = 0, wrong = 0, wrongColour = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const Reference r = March(s, x, y, mode.margin, {});
                if (!r.Decided()) continue;
                ++decided;
                const float got = Alpha(s, x, y);
                if (std::fabs(got - r.grown) > 3.0f / 255.0f + 0.02f * r.grown) ++wrong;
                if (std::fabs(Colour(s, x, y) - r.grown) > 3.0f / 255.0f + 0.02f * r.grown) ++wrongColour;
                bright += r.grown > 0.7f;
                dim += r.grown > 0.3f && r.grown < 0.5f;
            }
        EXPECT_EQ(wrong, 0) << mode.name;
        EXPECT_EQ(wrongColour, 0) << mode.name;
        EXPECT_GT(decided, 160 * 120 * 3 / 4) << mode.name;
        EXPECT_GT(bright, 100) << mode.name;
        EXPECT_GT(dim, 50) << mode.name;
    }
}

// While the view turns the volume is drawn at a reduced size and scaled up: the picture
// keeps the spheres where they are (only their rims soften); the frame after the view
// stops is full size again and the same picture as one drawn without any motion.
TEST_F(VolumeDrawTest, ATurningViewIsDrawnSmallerAndTheStillFrameAfterItAtFullSize) {
    for (const char* render : {"Maximum Intensity", "Emission Absorption"}) {
        VolumeSnapshotOptions options;
        options.render = render;
        options.azimuth = 90.0f;
        options.elevation = 10.0f;
        const VolumeSnapshot still = Render(options);
        options.turnFrames = 6;
        const VolumeSnapshot after = Render(options);
        options.stillAfterTurn = false;
        const VolumeSnapshot moving = Render(options);
        // The first turning frame has no frame before it to differ from.
        EXPECT_EQ(after.reducedTurnFrames, 5) << render;
        EXPECT_FALSE(after.reducedPicture) << render;
        EXPECT_FALSE(still.reducedPicture) << render;
        EXPECT_TRUE(moving.reducedPicture) << render;
        ASSERT_EQ(after.rgba.size(), still.rgba.size());
        ASSERT_EQ(moving.rgba.size(), still.rgba.size());
        int differing = 0;
        for (size_t i = 0; i < still.rgba.size(); ++i) differing += std::abs(int(after.rgba[i]) - int(still.rgba[i])) > 1;
        EXPECT_EQ(differing, 0) << render << ": the still frame after the turn is the full-size picture";
        // The reduced frame: the same amount of volume seen, centred where the full picture has it.
        auto mass = [](const VolumeSnapshot& s, glm::dvec2& centre) {
            double total = 0.0;
            centre = glm::dvec2(0.0);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const double a = Alpha(s, x, y);
                    total += a;
                    centre += a * glm::dvec2(x, y);
                }
            centre /= std::max(total, 1e-9);
            return total;
        };
        glm::dvec2 stillCentre, movingCentre;
        const double stillMass = mass(still, stillCentre), movingMass = mass(moving, movingCentre);
        EXPECT_GT(stillMass, 300.0) << render;
        EXPECT_NEAR(movingMass, stillMass, 0.15 * stillMass) << render;
        EXPECT_NEAR(movingCentre.x, stillCentre.x, 1.0) << render;
        EXPECT_NEAR(movingCentre.y, stillCentre.y, 1.0) << render;
    }
}

// The compositing renders: clear and black wherever the ray misses both spheres, visible in
// opacity and colour where it passes through one.
TEST_F(VolumeDrawTest, EveryRenderShowsTheSpheresAndNothingElse) {
    for (const char* render : {"Emission Absorption", "Iso Surface", "Colour Map"}) {
        for (bool high : {false, true}) {
            const VolumeSnapshot s = RenderSideView(render, high);
            int background = 0, inside = 0, wrong = 0, wrongColour = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const Reference r = March(s, x, y, 2.5f, {});
                    if (!r.Decided()) continue;
                    const float got = Alpha(s, x, y);
                    const float colour = Colour(s, x, y);
                    if (r.grown == 0.0f) {
                        ++background;
                        wrong += got > 2.0f / 255.0f;
                        wrongColour += colour > 2.0f / 255.0f;
                    } else {
                        ++inside;
                        wrong += got < 0.2f;
                        wrongColour += colour < 0.1f * r.grown;
                    }
                }
            EXPECT_EQ(wrong, 0) << render << (high ? " high" : "");
            EXPECT_EQ(wrongColour, 0) << render << (high ? " high" : "");
            EXPECT_GT(background, 160 * 120 / 2) << render;
            EXPECT_GT(inside, 300) << render;
        }
    }
}

// Front to back: both spheres are nearly opaque to the emission-absorption render, so the
// centre pixel, whose ray passes through both, shows the nearer one's (grey) value.
TEST_F(VolumeDrawTest, TheNearerSphereCoversTheFartherOne) {
    VolumeSnapshotOptions options;
    options.render = "Emission Absorption";
    options.elevation = 0.0f;
    int red[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        options.azimuth = side == 0 ? 180.0f : 0.0f;  // 180: the eye on the low-x side, near the bright sphere
        const VolumeSnapshot s = Render(options);
        const size_t centre = (size_t(s.height / 2) * size_t(s.width) + size_t(s.width / 2)) * 4;
        red[side] = s.rgba[centre];
        EXPECT_GT(s.rgba[centre + 3], 200);
    }
    EXPECT_GT(red[0], red[1] + 20) << "the bright sphere in front from the low-x side, the dim one from the other";
}

// One plane x >= 0 in model coordinates: the bright sphere (low x) goes, the dim one stays.
TEST_F(VolumeDrawTest, ACutPlaneRemovesItsHalf) {
    VolumeSnapshotOptions options;
    options.render = "Maximum Intensity";
    options.azimuth = 90.0f;
    options.elevation = 10.0f;
    options.cutPlanes = {glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)};
    const VolumeSnapshot s = Render(options);
    int wrong = 0, dim = 0, removed = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const Reference cut = March(s, x, y, 2.5f, options.cutPlanes);
            const Reference whole = March(s, x, y, 2.5f, {});
            if (!cut.Decided()) continue;
            const float got = Alpha(s, x, y);
            if (std::fabs(got - cut.grown) > 3.0f / 255.0f + 0.02f * cut.grown) ++wrong;
            dim += cut.grown > 0.3f;
            removed += whole.Decided() && whole.grown > 0.7f && cut.grown == 0.0f;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(dim, 50);
    EXPECT_GT(removed, 200);
}

// A region of interest shows what the six planes of its faces keep, and the rays march only
// through its box: over a background (no block or cell left out), timed at a larger size, the
// march stage of a region holding an eighth of the volume costs well under the whole volume's
// (it marched every sample of the volume and tested each).
TEST_F(VolumeDrawTest, ARegionShowsWhatItsFacesKeepAndMarchesOnlyInsideIt) {
    const std::pair<glm::vec3, glm::vec3> box{glm::vec3(0.3f, 0.2f, 0.25f), glm::vec3(0.7f, 0.7f, 0.75f)};
    // Model coordinates: the cube centred on the origin, one unit a side.
    std::vector<glm::vec4> faces;
    for (int a = 0; a < 3; ++a) {
        glm::vec3 n(0.0f);
        n[a] = 1.0f;
        faces.push_back(glm::vec4(n, 0.5f - box.first[a]));
        faces.push_back(glm::vec4(-n, box.second[a] - 0.5f));
    }
    for (const char* render : {"Maximum Intensity", "Emission Absorption"}) {
        VolumeSnapshotOptions options;
        options.render = render;
        options.azimuth = 90.0f;
        options.elevation = 10.0f;
        const VolumeSnapshot whole = Render(options);
        options.region = box;
        const VolumeSnapshot inside = Render(options);
        options.region.reset();
        options.cutPlanes = faces;
        const VolumeSnapshot cut = Render(options);
        ASSERT_EQ(inside.rgba.size(), cut.rgba.size());
        int differing = 0, shown = 0, removed = 0;
        for (int y = 0; y < inside.height; ++y)
            for (int x = 0; x < inside.width; ++x) {
                const size_t i = (size_t(y) * size_t(inside.width) + size_t(x)) * 4;
                for (size_t c = 0; c < 4; ++c) {
                    if (std::abs(int(inside.rgba[i + c]) - int(cut.rgba[i + c])) > 2) {
                        ++differing;
                        break;
                    }
                }
                shown += Alpha(inside, x, y) > 0.1f;
                removed += Alpha(whole, x, y) > 0.5f && Alpha(inside, x, y) == 0.0f;
            }
        // Samples on the faces may fall either side of them by rounding.
        EXPECT_LE(differing, inside.width * inside.height / 200) << render;
        EXPECT_GT(shown, 300) << render;
        EXPECT_GT(removed, 100) << render;
    }
    ASSERT_TRUE(Convert("background", 30));
    const ProjectIO::Project background = QvTest::OpenProjectLogged(*s_dir / "background");
    ASSERT_FALSE(background.IsEmpty());
    VolumeSnapshotOptions timed;
    timed.render = "Emission Absorption";
    timed.width = 480;
    timed.height = 360;
    timed.highQuality = true;
    timed.timedFrames = 3;
    // The work of the march (its CPU time in this process, where the software rasteriser
    // runs), not its wall time, which tests drawing beside this one stretch: on a busy machine
    // the wall times of the two came within the margin. The fastest of several alternating
    // turns, as a neighbour still slows whichever frames it meets.
    double wholeMs = 1e30, regionMs = 1e30, wholeCpu = 1e30, regionCpu = 1e30;
    for (int turn = 0; turn < 5; ++turn)
        for (bool region : {false, true}) {
            timed.region.reset();
            if (region) timed.region = std::make_pair(glm::vec3(0.25f), glm::vec3(0.75f));
            VolumeSnapshot s;
            std::string error;
            ASSERT_TRUE(RenderVolumeSnapshot(background, timed, s, error)) << error;
            (region ? regionMs : wholeMs) = std::min(region ? regionMs : wholeMs, s.stages.marchMs);
            (region ? regionCpu : wholeCpu) = std::min(region ? regionCpu : wholeCpu, s.stages.marchCpuMs);
        }
    // On a graphics card the process's CPU time is the driver's, not the march's.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = renderer != nullptr && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
    EXPECT_LT(software ? regionCpu : regionMs, 0.6 * (software ? wholeCpu : wholeMs))
        << "march of the region " << regionCpu << " CPU ms (" << regionMs << " ms), of the whole volume " << wholeCpu
        << " CPU ms (" << wholeMs << " ms), renderer " << (renderer ? renderer : "unknown");
}

// Render parameters set on every process-wide render (a snapshot's render takes over the
// first render's parameters, as switching renders does), put back when the guard goes.
class RenderParameters {
public:
    RenderParameters() {
        for (RenderSchemes::Render& r : RenderSchemes::GetRenders()) m_saved.push_back({r.GetFloatVect(), r.GetVect2()});
    }
    ~RenderParameters() {
        auto& renders = RenderSchemes::GetRenders();
        for (size_t i = 0; i < renders.size() && i < m_saved.size(); ++i) {
            renders[i].GetFloatVect() = m_saved[i].first;
            renders[i].GetVect2() = m_saved[i].second;
        }
    }
    void Set(const char* uniform, const float* values, int count) {
        for (RenderSchemes::Render& r : RenderSchemes::GetRenders()) r.SetParameterValues(uniform, values, count);
    }

private:
    std::vector<std::pair<std::vector<RenderSchemes::Render::FloatParameter>, std::vector<RenderSchemes::Render::Vec2Parameter>>>
        m_saved;
};

// Over a background every cell of every block holds a value that shows while the threshold
// and window start below it, so no part of a ray can be stepped over; above it the background
// cells are stepped over again. Either way the maximum along each ray is the largest value it
// meets, the background where it meets nothing brighter, through the threshold and window.
TEST_F(VolumeDrawTest, MaximumIntensityOverABackgroundMatchesTheRayMaximum) {
    constexpr uint8_t k_floor = 30;
    ASSERT_TRUE(Convert("background", k_floor));
    m_project = QvTest::OpenProjectLogged(*s_dir / "background");
    ASSERT_FALSE(m_project.IsEmpty());
    const float floor = float(k_floor) / 255.0f;
    struct Case {
        const char* name;
        glm::vec2 threshold, window;
        float (*shown)(float);
    } cases[] = {{"whole range", {0.0f, 1.0f}, {0.0f, 1.0f}, [](float v) { return v; }},
                 {"threshold below the background", {0.1f, 1.0f}, {0.0f, 1.0f}, [](float v) { return v >= 0.1f ? v : 0.0f; }},
                 {"window below the background", {0.0f, 1.0f}, {0.05f, 1.0f},
                  [](float v) { return v > 0.05f ? (v - 0.05f) / 0.95f : 0.0f; }},
                 {"threshold above the background", {0.2f, 1.0f}, {0.0f, 1.0f}, [](float v) { return v >= 0.2f ? v : 0.0f; }},
                 {"window above the background", {0.0f, 1.0f}, {0.45f, 1.0f},
                  [](float v) { return v > 0.45f ? (v - 0.45f) / 0.55f : 0.0f; }}};
    RenderParameters parameters;
    for (const Case& c : cases) {
        parameters.Set("u_threshold", &c.threshold.x, 2);
        parameters.Set("u_window", &c.window.x, 2);
        for (bool high : {false, true}) {
            const VolumeSnapshot s = RenderSideView("Maximum Intensity", high);
            int wrong = 0, spheres = 0, background = 0, outside = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const Reference r = March(s, x, y, 2.5f, {});
                    const int box = VolumeDrawReference::CrossesBox(s, x, y, 2.5f);
                    if (!r.Decided() || box == 0) continue;
                    const float want = c.shown(box > 0 ? std::max(r.grown, floor) : 0.0f);
                    wrong += std::fabs(Alpha(s, x, y) - want) > 3.0f / 255.0f + 0.02f * want;
                    spheres += r.grown > 0.3f;
                    background += box > 0 && r.grown == 0.0f;
                    outside += box < 0;
                }
            EXPECT_EQ(wrong, 0) << c.name << (high ? " high" : "");
            EXPECT_GT(spheres, 300) << c.name;
            EXPECT_GT(background, 1000) << c.name;
            EXPECT_GT(outside, 1000) << c.name;
        }
    }
}

// Over a background no cell of any block can be stepped over; a cut plane that cuts nothing
// sends the same draw through the march that heeds cells, planes and masks. The emission-
// absorption picture must not change by it, for every compositing model and with the
// contrast, window, threshold, intensity, opacity and density away from their defaults.
TEST_F(VolumeDrawTest, EmissionAbsorptionOverABackgroundIsTheSameThroughAPlaneThatCutsNothing) {
    ASSERT_TRUE(Convert("background", 30));
    m_project = QvTest::OpenProjectLogged(*s_dir / "background");
    ASSERT_FALSE(m_project.IsEmpty());
    struct Case {
        const char* name;
        const char* option;
        float contrast, intensity, opacity, density;
        glm::vec2 threshold, window;
    } cases[] = {{"defaults", nullptr, 1.0f, 1.0f, 1.0f, 40.0f, {0.0f, 1.0f}, {0.0f, 1.0f}},
                 {"thin, contrast and window", nullptr, 2.5f, 1.0f, 1.0f, 3.0f, {0.0f, 1.0f}, {0.05f, 0.9f}},
                 {"threshold, intensity and opacity", nullptr, 1.0f, 0.6f, 0.5f, 1.0f, {0.1f, 0.5f}, {0.0f, 1.0f}},
                 {"palette colours", "COLORMAP", 0.5f, 1.0f, 1.0f, 0.1f, {0.0f, 1.0f}, {0.0f, 0.8f}},
                 {"emission only", "EMISSION", 1.0f, 1.0f, 0.3f, 1.0f, {0.0f, 1.0f}, {0.0f, 1.0f}},
                 {"improved emission model", "IMPROVED_EMISSION_MODEL", 1.5f, 1.0f, 1.0f, 1.0f, {0.0f, 1.0f}, {0.0f, 1.0f}}};
    const auto setOption = [](const char* option, bool on) {
        for (RenderSchemes::Render& r : RenderSchemes::GetRenders())
            if (r.GetName() == "Emission Absorption" && option) r.EnableOption(option, on, true);
    };
    RenderParameters parameters;
    for (const Case& c : cases) {
        parameters.Set("u_contrast", &c.contrast, 1);
        parameters.Set("u_intensity", &c.intensity, 1);
        parameters.Set("u_opacity", &c.opacity, 1);
        parameters.Set("u_density", &c.density, 1);
        parameters.Set("u_threshold", &c.threshold.x, 2);
        parameters.Set("u_window", &c.window.x, 2);
        setOption(c.option, true);
        for (bool high : {false, true}) {
            VolumeSnapshotOptions options;
            options.render = "Emission Absorption";
            options.azimuth = 90.0f;
            options.elevation = 10.0f;
            options.highQuality = high;
            const VolumeSnapshot plain = Render(options);
            options.cutPlanes = {glm::vec4(1.0f, 0.0f, 0.0f, 10.0f)};
            const VolumeSnapshot cut = Render(options);
            ASSERT_EQ(plain.rgba.size(), cut.rgba.size());
            int differing = 0, shown = 0, seeThrough = 0;
            for (size_t i = 0; i < plain.rgba.size(); ++i) differing += std::abs(int(plain.rgba[i]) - int(cut.rgba[i])) > 1;
            for (int y = 0; y < plain.height; ++y)
                for (int x = 0; x < plain.width; ++x) {
                    shown += Colour(plain, x, y) > 0.05f;
                    seeThrough += Alpha(plain, x, y) > 0.05f && Alpha(plain, x, y) < 0.9f;
                }
            EXPECT_EQ(differing, 0) << c.name << (high ? " high" : "");
            // Each case shows the spheres, and all but the dense default let the background
            // be seen through.
            EXPECT_GT(shown, 300) << c.name << (high ? " high" : "");
            if (c.density < 10.0f) {
                EXPECT_GT(seeThrough, 300) << c.name << (high ? " high" : "");
            }
        }
        setOption(c.option, false);
        setOption("EMISSION", false);
    }
}

// The rule the draw limits rays and pixels by is what the program compares: its threshold and
// window, each channel's own with channel colours (narrowing the common ones as the shader
// does), the surface value for an iso-surface; a program without them shows everything.
TEST_F(VolumeDrawTest, TheShowRuleIsWhatTheProgramCompares) {
    RenderSchemes schemes;
    const auto find = [&](const char* name) {
        for (int i = 0; i < schemes.GetRenderCount(); ++i)
            if (schemes.GetRender(i)->GetName() == name) return schemes.GetRender(i);
        return static_cast<RenderSchemes::Render*>(nullptr);
    };
    RenderSchemes::Render* mip = find("Maximum Intensity");
    RenderSchemes::Render* iso = find("Iso Surface");
    ASSERT_TRUE(mip && iso);
    const float threshold[2] = {0.25f, 0.75f}, window[2] = {0.5f, 0.9f};
    for (RenderSchemes::Render* r : {mip, iso}) {
        r->SetParameterValues("u_threshold", threshold, 2);
        r->SetParameterValues("u_window", window, 2);
    }
    mip->Apply();
    ShowRule rule = ShowRule::FromProgram(mip->GetShader());
    EXPECT_EQ(rule.kind, ShowRule::Kind::Strength);
    EXPECT_EQ(rule.channels, 1);
    EXPECT_EQ(rule.atLeast.x, 0.25f);
    EXPECT_EQ(rule.above.x, 0.5f);
    EXPECT_EQ(rule.atMost.x, 0.75f);

    mip->EnableOption("COLORRGB", true, true);
    const float low[4] = {0.3f, 0.0f, 0.9f, 0.0f}, high[4] = {1.0f, 0.6f, 1.0f, 1.0f};
    const float windowLow[4] = {0.0f, 0.7f, 0.0f, 0.95f}, windowHigh[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    mip->SetParameterValues("u_thresholdLow", low, 4);
    mip->SetParameterValues("u_thresholdHigh", high, 4);
    mip->SetParameterValues("u_windowLow", windowLow, 4);
    mip->SetParameterValues("u_windowHigh", windowHigh, 4);
    mip->Apply();
    rule = ShowRule::FromProgram(mip->GetShader());
    EXPECT_EQ(rule.channels, 4);
    // Channel 2's own start lies past the common end: the start falls back to that end.
    EXPECT_EQ(rule.atLeast, glm::vec4(0.3f, 0.25f, 0.75f, 0.25f));
    EXPECT_EQ(rule.atMost, glm::vec4(0.75f, 0.6f, 0.75f, 0.75f));
    // Channel 3's window start lies past its end (0.8): the end wins.
    EXPECT_EQ(rule.above, glm::vec4(0.5f, 0.7f, 0.5f, 0.8f));
    mip->EnableOption("COLORRGB", false, true);

    for (const float value : {0.6f, 0.1f}) {
        iso->SetParameterValues("u_isoValue", &value, 1);
        iso->Apply();
        rule = ShowRule::FromProgram(iso->GetShader());
        EXPECT_EQ(rule.kind, ShowRule::Kind::Surface);
        // The window plays no part in a surface.
        EXPECT_EQ(rule.atLeast.x, std::max(value, 0.25f));
        EXPECT_TRUE(rule.RangeMayShow(-1e30f, std::max(value, 0.25f), 0));
        EXPECT_FALSE(rule.RangeMayShow(0.76f, 1.0f, 0));
    }
    const KZ::Shader* blit = KZ::ShaderManager::GetInstance().GetShader("DVR/depthBlit.fs", "DVR/depthBlit.vs");
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(ShowRule::FromProgram(*blit).kind, ShowRule::Kind::Everything);
}

// What the render cannot show is left out (rays, pixels, whole blocks) and nothing else: a
// threshold or window start above the dim sphere takes it away and leaves the bright one as
// the ray maximum says; an iso-surface below the dim sphere keeps it whatever the window.
TEST_F(VolumeDrawTest, WhatTheRenderCannotShowIsLeftOutAndNothingElse) {
    struct Case {
        const char* name;
        glm::vec2 threshold, window;
        float (*expected)(float);
    } cases[] = {{"threshold from 0.5", {0.5f, 1.0f}, {0.0f, 1.0f}, [](float v) { return v >= 0.5f ? v : 0.0f; }},
                 {"window from 0.45", {0.0f, 1.0f}, {0.45f, 1.0f},
                  [](float v) { return v > 0.45f ? (v - 0.45f) / 0.55f : 0.0f; }}};
    RenderParameters parameters;
    for (const Case& c : cases) {
        parameters.Set("u_threshold", &c.threshold.x, 2);
        parameters.Set("u_window", &c.window.x, 2);
        for (bool high : {false, true}) {
            const VolumeSnapshot s = RenderSideView("Maximum Intensity", high);
            int wrong = 0, bright = 0, hidden = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const Reference r = March(s, x, y, 2.5f, {});
                    if (!r.Decided()) continue;
                    const float want = c.expected(r.grown);
                    wrong += std::fabs(Alpha(s, x, y) - want) > 3.0f / 255.0f + 0.02f * want;
                    bright += r.grown > 0.7f;
                    hidden += r.grown > 0.3f && r.grown < 0.45f;
                }
            EXPECT_EQ(wrong, 0) << c.name << (high ? " high" : "");
            EXPECT_GT(bright, 100) << c.name;
            EXPECT_GT(hidden, 50) << c.name;
        }
    }

    const glm::vec2 threshold(0.0f, 1.0f), window(0.6f, 1.0f);
    const float value = 0.3f;
    parameters.Set("u_threshold", &threshold.x, 2);
    parameters.Set("u_window", &window.x, 2);
    parameters.Set("u_isoValue", &value, 1);
    VolumeSnapshotOptions options;
    options.render = "Iso Surface";
    options.azimuth = 90.0f;
    options.elevation = 10.0f;
    const VolumeSnapshot s = Render(options);
    int dim = 0, wrong = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const Reference r = March(s, x, y, 2.5f, {});
            if (!r.Decided()) continue;
            if (r.grown > 0.3f && r.grown < 0.5f) {
                ++dim;
                wrong += Alpha(s, x, y) < 0.2f;
            } else if (r.grown == 0.0f) {
                wrong += Alpha(s, x, y) > 2.0f / 255.0f;
            }
        }
    EXPECT_GT(dim, 50);
    EXPECT_EQ(wrong, 0);
}

TEST_F(VolumeDrawTest, BadSnapshotRequestsAreRefused) {
    struct {
        int width, height, level;
        const char* render;
        const char* message;
    } cases[] = {{0, 10, -1, "", "picture size"},
                 {10, 100000, -1, "", "picture size"},
                 {10, 10, 5, "", "level 5 does not exist"},
                 {10, 10, -1, "No Such Render", "no render named"}};
    for (const auto& c : cases) {
        VolumeSnapshotOptions options;
        options.width = c.width;
        options.height = c.height;
        options.level = c.level;
        options.render = c.render;
        VolumeSnapshot s;
        std::string error;
        EXPECT_FALSE(RenderVolumeSnapshot(m_project, options, s, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    VolumeSnapshot s;
    std::string error;
    EXPECT_FALSE(RenderVolumeSnapshot(ProjectIO::Project(), VolumeSnapshotOptions(), s, error));
    EXPECT_FALSE(WriteSnapshotPNG(s, (*s_dir / "none.png").string(), error));
}

// A finest block the project never delivers: the high-resolution draw gives up after its
// time limit and says how many blocks it missed.
TEST_F(VolumeDrawTest, HighResolutionEndsWhenBlocksNeverArrive) {
    auto fake = std::make_shared<QvTest::FakeProject>(8, 1, glm::ivec3(8), ProjectIO::UINT16, 1);
    fake->m_neverDelivered.insert(3);
    VolumeSnapshotOptions options;
    options.width = 64;
    options.height = 64;
    options.highQuality = true;
    options.timeLimitMs = 300;
    VolumeSnapshot s;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RenderVolumeSnapshot(QvTest::FakeProject::Handle(fake), options, s, error)) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_GE(s.missingBlocks, 1);
}

// A quadtree splits x and y only: its picture's volume is one block deep, never 2^h blocks.
TEST_F(VolumeDrawTest, AQuadtreeSnapshotKeepsItsDepth) {
    auto fake = std::make_shared<QvTest::FakeProject>(4, 2, glm::ivec3(8), ProjectIO::UINT16, 1);
    VolumeSnapshotOptions options;
    options.width = 32;
    options.height = 32;
    options.timeLimitMs = 2000;
    VolumeSnapshot s;
    std::string error;
    ASSERT_TRUE(RenderVolumeSnapshot(QvTest::FakeProject::Handle(fake), options, s, error)) << error;
    const glm::vec3 extent = s.boundsMax - s.boundsMin;
    ASSERT_GT(extent.x, 0.0f);
    EXPECT_NEAR(extent.z / extent.x, 8.0f / 32.0f, 1e-4f);
    EXPECT_NEAR(extent.y / extent.x, 1.0f, 1e-4f);
}

// Records the variants the cut planes ask the session to share.
class VariantSharingHost : public EmptyOctreeDriverHost {
public:
    void ShareShaderVariant(int variant) override { shared.push_back(variant); }
    std::vector<int> shared;
};

// Cut-plane bookkeeping on a driver of its own.
TEST_F(VolumeDrawTest, CutPlaneListRules) {
    RenderSchemes schemes;
    ASSERT_NE(schemes.GetCurrentRender(), nullptr);
    DenseVoxelRenderer renderer;
    renderer.Init(4, 4);
    QvTest::BoxTransformation transformation({glm::vec3(-0.5f), glm::vec3(0.5f)});
    VariantSharingHost host;
    std::vector<int>& shared = host.shared;
    OctreeDriver driver;
    driver.Init(m_project, &transformation, &schemes, &renderer, &host, false);

    const glm::vec4 p0(1, 0, 0, 0), p1(0, 1, 0, 0), p2(0, 0, 1, 0.1f);
    EXPECT_EQ(driver.GetCutPlaneList().size(), 10u);
    driver.SetCutPlaneObject(p0);
    EXPECT_TRUE(schemes.GetCurrentRender()->IsOptionEnabled("CUT_PLANE"));
    EXPECT_EQ(shared.size(), 1u);
    driver.NextCutplane();
    driver.SetCutPlaneObject(p1);
    EXPECT_EQ(shared.size(), 1u);  // already on: nothing more to share
    driver.NextCutplane();
    driver.SetCutPlaneObject(p2);
    EXPECT_EQ(driver.GetCutPlaneCount(), 3);
    driver.RemoveCutplane(1);
    std::vector<glm::vec4> list = driver.GetCutPlaneList();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], p0);
    EXPECT_EQ(list[1], p2);
    for (size_t i = 2; i < 10; ++i) EXPECT_EQ(list[i], glm::vec4(0.0f));
    EXPECT_EQ(driver.GetCutPlaneCount(), 2);
    EXPECT_EQ(driver.GetCutplaneIndex(), 2);

    // Indices outside the list change nothing.
    for (int index : {-1, 10, 1000}) driver.RemoveCutplane(index);
    EXPECT_EQ(driver.GetCutPlaneCount(), 2);
    EXPECT_EQ(driver.GetCutPlaneList(), list);
    // A selection past the ten slots is refused and keeps the slot before.
    for (int index : {10, -3, 1 << 30}) {
        driver.SelectCutplaneIndex(index);
        EXPECT_EQ(driver.GetCutplaneIndex(), 2) << index;
    }

    // Next wraps from 9 to 0, previous stops at 0; a slot past the count raises it.
    driver.SelectCutplaneIndex(9);
    driver.NextCutplane();
    EXPECT_EQ(driver.GetCutplaneIndex(), 0);
    driver.PreviousCutplane();
    EXPECT_EQ(driver.GetCutplaneIndex(), 0);
    driver.SelectCutplaneIndex(4);
    driver.SetCutPlaneObject(p1);
    EXPECT_EQ(driver.GetCutPlaneCount(), 5);
    EXPECT_EQ(driver.GetCutPlaneList()[3], glm::vec4(0.0f));

    // Reset without disabling keeps the option; removing below zero planes is refused.
    driver.ResetCutplane(false);
    EXPECT_TRUE(schemes.GetCurrentRender()->IsOptionEnabled("CUT_PLANE"));
    EXPECT_EQ(driver.GetCutPlaneCount(), 0);
    driver.RemoveCutplane(0);
    EXPECT_EQ(driver.GetCutPlaneCount(), 0);
    EXPECT_EQ(driver.GetCutplaneIndex(), 0);
    driver.ResetCutplane(true);
    EXPECT_FALSE(schemes.GetCurrentRender()->IsOptionEnabled("CUT_PLANE"));
    EXPECT_EQ(shared.size(), 2u);
    EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
}

// The patch switch and the distance the draw cuts blocks by.
TEST_F(VolumeDrawTest, PatchSwitchesAndDistances) {
    OctreeDriver driver;
    QvTest::BoxTransformation transformation({glm::vec3(-0.5f), glm::vec3(0.5f)}, glm::vec3(0.0f), 2.0f);
    driver.Init(m_project, &transformation, nullptr, nullptr, nullptr, false);
    driver.SetOrthogonalPatches(glm::vec3(1, 2, 3), glm::mat4(2.0f), 0.5f);
    EXPECT_FALSE(driver.GetIsOrthogonalPatchesEnabled());
    EXPECT_EQ(driver.GetOrthogonalPatchValue(), 0.5f);
    driver.EnableOrthogonalPatches(true);
    EXPECT_TRUE(driver.GetIsOrthogonalPatchesEnabled());
    EXPECT_EQ(driver.GetOrthogonalPatchValue(), 0.0f);
    // With the patches on, a draw touches nothing (no renderer is even needed).
    KZ::Camera camera;
    driver.Draw(0, false, &camera);
    EXPECT_TRUE(driver.GetDrawList().empty());

    // Signed distance from the streaming eye (the origin here) times the scale: negative inside.
    OctreeDriver::DrawEntry inside{{glm::vec3(-0.5f), glm::vec3(0.5f)}, 0};
    OctreeDriver::DrawEntry beside{{glm::vec3(1.0f, -0.5f, -0.5f), glm::vec3(2.0f, 0.5f, 0.5f)}, 1};
    EXPECT_FLOAT_EQ(driver.GetBlockDistance(inside), -1.0f);
    EXPECT_FLOAT_EQ(driver.GetBlockDistance(beside), 2.0f);
}

}  // namespace

namespace {

// The three patches through the volume's centre: their corners follow the layout A, B, C
// for T = identity, and each patch image holds the project's voxels along its plane.
TEST_F(VolumeDrawTest, OrthogonalPatchesShowTheVoxelsOfTheirPlanes) {
    const float blockStop = ConfigManager::GetFloatVariable("blockStop");
    const int maxLevel = ConfigManager::GetIntVariable("maxLevel");
    ConfigManager::SetFloatVariable("blockStop", 1e9f);
    ConfigManager::SetIntVariable("maxLevel", 0);
    {
        RenderSchemes schemes;
        DenseVoxelRenderer renderer;
        renderer.Init(100, 100);
        QvTest::BoxTransformation transformation({glm::vec3(-0.5f), glm::vec3(0.5f)});
        QvTest::FakeHost host;
        OctreeDriver driver;
        driver.Init(m_project, &transformation, &schemes, &renderer, &host, false);
        driver.SetUseFakeHeadPosition(true);
        driver.SetFakeHeadPosition(glm::vec3(0.0f, -3.0f, 0.0f));
        driver.SetDrawEyePosition(glm::vec3(0.0f, -3.0f, 0.0f));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (driver.GetCachedBlockCount() < 9 && std::chrono::steady_clock::now() < deadline) {
            driver.Update();
            std::this_thread::yield();
        }
        ASSERT_EQ(driver.GetCachedBlockCount(), 9);

        auto slices = std::make_shared<DataSliceRenderer>();
        driver.SetDataSliceRenderer(slices);
        // Off, or on with an edge of 0: nothing is added.
        driver.RenderOrthogonalPatches();
        driver.EnableOrthogonalPatches(true);
        driver.RenderOrthogonalPatches();
        EXPECT_TRUE(slices->GetVertices().empty());

        driver.SetOrthogonalPatches(glm::vec3(0.0f), glm::mat4(1.0f), 2.0f);
        driver.RenderOrthogonalPatches();
        ASSERT_EQ(slices->GetVertices().size(), 9u);
        ASSERT_EQ(slices->GetSlices().size(), 9u);
        const glm::vec3 corners[9] = {{-1, 0, 1},  {1, 0, 1},  {-1, 0, -1}, {0, -1, 1}, {0, 1, 1},
                                      {0, -1, -1}, {-1, -1, 0}, {1, -1, 0},  {-1, 1, 0}};
        for (int i = 0; i < 9; ++i) {
            EXPECT_LT(glm::length(slices->GetVertices()[size_t(i)].position - corners[i]), 1e-5f) << i;
            EXPECT_EQ(slices->GetSlices()[size_t(i)].texture, slices->GetSlices()[size_t(i / 3 * 3)].texture);
        }
        EXPECT_NE(slices->GetSlices()[0].texture, slices->GetSlices()[3].texture);

        // An edge of 1 spans the unit box exactly: every patch pixel is a point of the volume.
        slices->Reset();
        driver.SetOrthogonalPatches(glm::vec3(0.0f), glm::mat4(1.0f), 1.0f);
        driver.RenderOrthogonalPatches();
        ASSERT_EQ(slices->GetSlices().size(), 9u);
        std::vector<uint8_t> pixels(512 * 512 * 4);
        int checked[3] = {0, 0, 0}, inside[3] = {0, 0, 0};
        for (int n = 0; n < 3; ++n) {
            const auto& v = slices->GetVertices();
            const glm::vec3 A = v[size_t(3 * n)].position, B = v[size_t(3 * n + 1)].position, C = v[size_t(3 * n + 2)].position;
            slices->GetSlices()[size_t(3 * n)].texture->Bind(0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            int wrong = 0;
            for (int j = 0; j < 512; j += 3)
                for (int i = 0; i < 512; i += 3) {
                    const glm::vec3 p = A + (float(i) + 0.5f) / 512.0f * (B - A) + (float(j) + 0.5f) / 512.0f * (C - A);
                    const glm::vec3 voxel = (p + 0.5f) * float(k_drawSide);
                    float grown = 0.0f, shrunk = 0.0f;
                    for (const Sphere& s : k_spheres) {
                        const float d = glm::length(voxel - s.centre);
                        if (d <= s.radius + 1.5f) grown = std::max(grown, float(s.value));
                        if (d <= s.radius - 1.5f) shrunk = std::max(shrunk, float(s.value));
                    }
                    if (grown != shrunk) continue;
                    ++checked[n];
                    inside[n] += grown > 0.0f;
                    const uint8_t* pixel = &pixels[(size_t(j) * 512 + size_t(i)) * 4];
                    if (std::abs(int(pixel[0]) - int(grown)) > 2 || pixel[3] != 255) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "patch " << n;
        }
        EXPECT_GT(checked[0], 20000);
        EXPECT_GT(inside[0], 1000);  // through both spheres
        EXPECT_EQ(inside[1], 0);     // x = 32 misses both
        EXPECT_GT(inside[2], 1000);

        // The slices draw: one call per slice, the patches over the view.
        KZ::Camera camera;
        camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
        slices->Init();
        slices->Render(&camera, glm::mat4(1.0f), &schemes, &driver);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_BLEND);
    }
    ConfigManager::SetFloatVariable("blockStop", blockStop);
    ConfigManager::SetIntVariable("maxLevel", maxLevel);
}

// A current render without the parameters a slice reads still slices (the uniforms keep the
// program's defaults), and the target comes back.
TEST_F(VolumeDrawTest, ASliceThroughARenderWithoutParametersEndsCleanly) {
    RenderSchemes schemes;
    DenseVoxelRenderer renderer;
    renderer.Init(100, 100);
    QvTest::BoxTransformation transformation({glm::vec3(-0.5f), glm::vec3(0.5f)});
    OctreeDriver driver;
    driver.Init(m_project, &transformation, &schemes, &renderer, nullptr, false);
    RenderSchemes::Render* render = schemes.GetCurrentRender();
    ASSERT_NE(render, nullptr);
    render->GetFloatVect().clear();
    render->GetVect2().clear();
    render->GetVect3().clear();
    render->GetVect4().clear();
    render->EnableOption("COLORRGB", true, false);
    for (bool useIntensity : {true, false})
        EXPECT_EQ(driver.RenderSlice(glm::mat4(1.0f), glm::mat4(1.0f), useIntensity), renderer.GetRenderTarget());
}

TEST(DataSliceRendererTest, SlicesTakeTheTextureCurrentWhenEnded) {
    DataSliceRenderer slices;
    auto t = std::make_shared<KZ::Texture>();
    auto u = std::make_shared<KZ::Texture>();
    slices.SetSliceTexture(t);
    for (int i = 0; i < 3; ++i) slices.AddVertex(glm::vec3(float(i)), 1.0f, glm::ivec4(256 + i, 1, 2, 3));
    slices.EndSlices();
    slices.SetSliceTexture(u);
    EXPECT_EQ(slices.GetSlices()[0].texture, t);
    slices.EndSlices();
    EXPECT_EQ(slices.GetSlices().size(), 3u);
    for (int i = 0; i < 3; ++i) slices.AddVertex(glm::vec3(float(i)), 1.0f, glm::ivec4(0));
    slices.EndSlices();
    ASSERT_EQ(slices.GetSlices().size(), 6u);
    EXPECT_EQ(slices.GetSlices()[3].texture, u);
    EXPECT_EQ(slices.GetVertices()[1].colour[0], 1);  // the low eight bits of 257
    slices.Reset();
    EXPECT_TRUE(slices.GetSlices().empty());
    EXPECT_EQ(slices.GetProcessedVertexCount(), 0);
    for (int i = 0; i < 3; ++i) slices.AddVertex(glm::vec3(0.0f), 0.0f, glm::ivec4(0));
    slices.EndSlices();
    EXPECT_EQ(slices.GetSlices()[0].texture, u);  // the texture set before the reset
}

}  // namespace

namespace {

// Statistics requests served by the analysis step over a draw list of the test's own: the
// root slot holds a 32^3 block in which half the voxels are 0 and half 200, standing for a
// 64^3 box (weight 8).
class VolumeStatisticsTest : public VolumeDrawTest {
protected:
    void SetUp() override {
        VolumeDrawTest::SetUp();
        if (HasFatalFailure()) return;
        // The schemes exist only once the base has opened the scheme file.
        m_schemes = std::make_unique<RenderSchemes>();
        ASSERT_NE(m_schemes->GetCurrentRender(), nullptr);
        m_renderer.Init(4, 4);
        m_driver.Init(m_project, &m_transformation, m_schemes.get(), &m_renderer, nullptr, false);
        VoxelTexture* root = m_driver.GetNodeByID(0);
        ASSERT_NE(root, nullptr);
        Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(32));
        for (int z = 0; z < 32; ++z)
            for (int y = 0; y < 32; ++y) std::memset(block.GetScanLinePtr(y, z), z < 16 ? 0 : 200, 32);
        root->Upload(block);
        m_driver.SetDrawList({{m_transformation.GetBounds(), 0}});
    }

    std::unique_ptr<RenderSchemes> m_schemes;
    DenseVoxelRenderer m_renderer;
    QvTest::BoxTransformation m_transformation{{glm::vec3(0.0f), glm::vec3(64.0f)}};
    OctreeDriver m_driver;
};

TEST_F(VolumeStatisticsTest, AutoWindowThenPlainHistogram) {
    m_driver.SetAutoWindowSaturatedPercentage({0.7f, 0.6f});
    EXPECT_EQ(m_driver.GetAutoWindowSaturatedPercentage(), glm::vec2(0.6f));
    m_driver.SetAutoWindowSaturatedPercentage({0.3f, 0.0f});
    EXPECT_EQ(m_driver.GetAutoWindowSaturatedPercentage(), glm::vec2(0.3f, 0.0f));
    m_driver.SetCreateHistogram(true, 1);
    m_driver.SetCreateHistogram(true, 2);  // a pending request is not replaced
    EXPECT_EQ(m_driver.GetHistogramMode(), 1);
    m_driver.SetCalculateColoc(true);

    m_driver.RunAnalysis();
    // Half the voxels at 200: the window runs from bin 199 to 200.
    const auto* window = m_schemes->GetCurrentRender()->GetVec2Parameter("Window");
    ASSERT_NE(window, nullptr);
    EXPECT_NEAR(window->GetNativeValue().x, 199.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(window->GetNativeValue().y, 200.0f / 255.0f, 1e-5f);
    EXPECT_TRUE(m_driver.GetHistogramRequested());
    EXPECT_EQ(m_driver.GetHistogramMode(), 0);
    EXPECT_FALSE(m_driver.GetIsHistogramReady());
    EXPECT_TRUE(m_driver.GetCalculateColoc());  // waits behind the histogram

    m_driver.RunAnalysis();
    EXPECT_TRUE(m_driver.GetIsHistogramReady());
    EXPECT_FALSE(m_driver.GetHistogramRequested());
    const std::vector<glm::vec4> histogram = m_driver.GetHistogram();
    ASSERT_EQ(histogram.size(), 256u);
    for (const glm::vec4& entry : histogram) {
        EXPECT_GE(entry.x, 0.0f);
        EXPECT_LE(entry.x, 1.0f);
    }
    const glm::vec4 averages = m_driver.GetAverageIntensities();
    EXPECT_GT(averages.x, 0.0f);
    EXPECT_EQ(glm::vec3(averages.y, averages.z, averages.w), glm::vec3(-1.0f));
    EXPECT_TRUE(m_driver.GetCalculateColoc());

    m_driver.RunAnalysis();
    EXPECT_FALSE(m_driver.GetCalculateColoc());
    EXPECT_TRUE(m_driver.GetIsColocReady());
}

TEST_F(VolumeStatisticsTest, AutoThresholdAndIntensityList) {
    m_driver.SetCreateHistogram(true, 2);
    m_driver.RunAnalysis();
    const auto* threshold = m_schemes->GetCurrentRender()->GetVec2Parameter("Threshold");
    ASSERT_NE(threshold, nullptr);
    // Only bin 200 holds non-zero voxels; the split falls at or below it.
    EXPECT_LE(threshold->GetNativeValue().x, 200.0f / 255.0f);
    EXPECT_NEAR(threshold->GetNativeValue().y, 1.0f, 1e-5f);
    EXPECT_TRUE(m_driver.GetHistogramRequested());
    m_driver.RunAnalysis();
    EXPECT_TRUE(m_driver.GetIsHistogramReady());

    m_driver.SetCreateHistogram(true, 3, true);
    m_driver.RunAnalysis();
    EXPECT_TRUE(m_driver.GetIsIntensityListReady());
    EXPECT_FALSE(m_driver.GetIsHistogramReady());
    EXPECT_TRUE(m_driver.GetHistogramForMask());  // untouched by the intensity list
    // 200 / 255 in 65,536 bins.
    EXPECT_EQ(m_driver.GetIntensityList(), std::vector<uint16_t>{uint16_t(std::lround(200.0 / 255.0 * 65535.0))});
}

TEST_F(VolumeStatisticsTest, CountVolumeIsWeightedAndTagsSkipZero) {
    m_driver.SetCountVolume(true);
    m_driver.RunAnalysis();
    EXPECT_FALSE(m_driver.GetCountVolume());
    // The empty dense mask holds 0 everywhere: every full-resolution voxel counts for 0.
    EXPECT_EQ(m_driver.GetMaskedVolumeByID(0), 64.0f * 64.0f * 64.0f);
    EXPECT_TRUE(m_driver.GetMaskedTags().empty());
    m_driver.ResetMaskedVolume();
    EXPECT_EQ(m_driver.GetMaskedVolumeByID(0), 0.0f);
}

TEST_F(VolumeStatisticsTest, AHistogramWithoutDrawnBlocksStaysPending) {
    m_driver.SetDrawList({});
    m_driver.SetCreateHistogram(true);
    m_driver.RunAnalysis();
    EXPECT_TRUE(m_driver.GetHistogramRequested());
    EXPECT_FALSE(m_driver.GetIsHistogramReady());
}

}  // namespace

namespace {

TEST_F(VolumeStatisticsTest, CullWritesTheMaskIdIntoTheDenseMaskAndClearsTheRequest) {
    m_renderer.SetVolumeSize(glm::ivec3(32));
    m_renderer.ResetMaskTexture(false);
    m_driver.SetMaskID(5);
    m_driver.SetCullMask(true);
    m_driver.RunAnalysis();
    std::vector<uint16_t> texels(32 * 32 * 32, 0xFFFF);
    VoxelTexture mask = m_renderer.GetMaskTexture();
    ASSERT_EQ(mask.GetSize(), glm::ivec3(32));
    mask.Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, texels.data());
    mask.Unbind();
    // Each half of the block is written when its value lies within the render's thresholds.
    const auto [low, high] = m_schemes->GetCurrentRender()->GetNativeThresholds(1);
    auto passes = [&](float v) { return v >= low.x && v <= high.x; };
    const long expected = (passes(0.0f) ? 16 : 0) * 32 * 32 + (passes(200.0f / 255.0f) ? 16 : 0) * 32 * 32;
    EXPECT_GT(expected, 0);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), uint16_t(5)), expected);
    EXPECT_FALSE(m_driver.GetHistogramRequested());
    m_driver.SetCountVolume(true);
    m_driver.RunAnalysis();
    EXPECT_EQ(m_driver.GetMaskedVolumeByID(5), float(expected) * 8.0f);
    EXPECT_EQ(m_driver.GetMaskedTags(), std::vector<uint16_t>{5});
}

}  // namespace

namespace {

TEST_F(VolumeStatisticsTest, BitModeCullsTheIdsBitAndResetsClearResults) {
    m_renderer.SetVolumeSize(glm::ivec3(32));
    m_renderer.ResetMaskTexture(false);
    m_renderer.SetMaskBitMode(true);
    m_driver.SetMaskID(3);
    m_driver.SetCullMask(true);
    m_driver.RunAnalysis();
    m_driver.SetCountVolume(true);
    m_driver.RunAnalysis();
    // Id 3 is bit 2: the value written is 4.
    EXPECT_GT(m_driver.GetMaskedVolumeByID(4), 0.0f);
    EXPECT_EQ(m_driver.GetMaskedVolumeByID(3), 0.0f);

    m_driver.ResetHistogram();
    EXPECT_EQ(m_driver.GetAverageIntensities(), glm::vec4(0.0f, -1.0f, -1.0f, -1.0f));
    EXPECT_EQ(m_driver.GetPorosity(), 0.0f);
    EXPECT_EQ(m_driver.GetHistogram(), std::vector<glm::vec4>(256, glm::vec4(0.0f)));
    m_driver.ResetMaskedVolume();
    EXPECT_TRUE(m_driver.GetMaskedTags().empty());
}

}  // namespace

namespace {

// A ray caster whose plane resolution is 8 x 8 and whose box is the volume's object box.
class FakeCaster : public OctreeRayCaster {
public:
    void FitPlaneResolution(const glm::vec3& voxelSize) override {
        fitted.push_back(voxelSize);
        resolution = glm::vec2(8.0f);
    }
    glm::vec2 GetPlaneResolution() override { return resolution; }
    void SetPlaneResolution(const glm::vec2& r) override { resolution = r; }
    glm::mat4 GetBoxTransform() override { return box; }
    void SetBoxTransform(const glm::mat4& t) override { box = t; }
    void SaveBoxTransform(bool save, const glm::mat4& t) override {
        saved = save;
        savedBox = t;
    }
    void SetIntensityProfiles(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                              const std::vector<std::vector<float>>& c) override {
        tables[0] = a;
        tables[1] = b;
        tables[2] = c;
        ++calls;
    }
    // No colour map of a cast: the palette colours the volume.
    bool HasColorMap() override { return false; }
    void BindColorMap() override {}
    std::vector<glm::vec3> fitted;
    glm::vec2 resolution{0.0f};
    glm::mat4 box = glm::scale(glm::mat4(1.0f), glm::vec3(64.0f));
    glm::mat4 savedBox{0.0f};
    bool saved = false;
    std::vector<std::vector<float>> tables[3];
    int calls = 0;
};

class CasterHost : public EmptyOctreeDriverHost {
public:
    OctreeRayCaster* GetCurrentRayCaster() override { return &caster; }
    FakeCaster caster;
};

TEST_F(VolumeStatisticsTest, IntensityAlongRaysWidensThePlaneAndHandsThreeTables) {
    CasterHost host;
    OctreeDriver driver;
    driver.Init(m_project, &m_transformation, m_schemes.get(), &m_renderer, &host, false);
    Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(32));
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 32; ++y) std::memset(block.GetScanLinePtr(y, z), z < 16 ? 0 : 200, 32);
    driver.GetNodeByID(0)->Upload(block);
    driver.SetDrawList({{m_transformation.GetBounds(), 0}});
    driver.SetGetIntenVsDis(true);
    driver.RunAnalysis();

    EXPECT_FALSE(driver.GetGetIntenVsDis());
    ASSERT_EQ(host.caster.calls, 1);
    EXPECT_TRUE(host.caster.saved);
    EXPECT_EQ(host.caster.savedBox, glm::scale(glm::mat4(1.0f), glm::vec3(64.0f)));
    // 8 + 24 samples a side; the box grew by 32 / 8 along its first and third axes only.
    EXPECT_EQ(host.caster.resolution, glm::vec2(32.0f));
    EXPECT_FLOAT_EQ(host.caster.box[0][0], 256.0f);
    EXPECT_FLOAT_EQ(host.caster.box[1][1], 64.0f);
    EXPECT_FLOAT_EQ(host.caster.box[2][2], 256.0f);
    ASSERT_EQ(host.caster.tables[1].size(), 32u * 32u);
    const size_t d = host.caster.tables[1][0].size();
    EXPECT_GE(d, 1u);
    EXPECT_LE(d, 512u);
    // Every voxel of the root lies in the widened box and stands for its full-resolution voxels.
    double voxels = 0.0, filled = 0.0;
    for (size_t q = 0; q < host.caster.tables[1].size(); ++q)
        for (size_t k = 0; k < d; ++k) {
            voxels += host.caster.tables[1][q][k];
            filled += host.caster.tables[2][q][k];
        }
    const int h = m_project.GetPyramidHeight();
    const double weight = std::pow(double(driver.GetTreeK() == 8 ? 8 : 4), double(h));
    EXPECT_EQ(voxels, 32.0 * 32.0 * 32.0 * weight);
    EXPECT_EQ(filled, voxels / 2.0);
}

// A pass that delivers nothing (a box without depth gives no intervals) gives the caster
// back its box, plane and state: an enlarged caster would ignore every later shared box.
TEST_F(VolumeStatisticsTest, IntensityAlongRaysThatDeliversNothingRestoresTheBox) {
    CasterHost host;
    host.caster.box = glm::scale(glm::mat4(1.0f), glm::vec3(64.0f, 0.0f, 64.0f));
    const glm::mat4 box = host.caster.box;
    OctreeDriver driver;
    driver.Init(m_project, &m_transformation, m_schemes.get(), &m_renderer, &host, false);
    Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(32));
    driver.GetNodeByID(0)->Upload(block);
    driver.SetDrawList({{m_transformation.GetBounds(), 0}});
    driver.SetGetIntenVsDis(true);
    driver.RunAnalysis();
    EXPECT_EQ(host.caster.calls, 0);
    EXPECT_FALSE(host.caster.saved);
    EXPECT_EQ(host.caster.box, box);
    EXPECT_EQ(host.caster.resolution, glm::vec2(8.0f));
}

TEST_F(VolumeStatisticsTest, IntensityAlongRaysWaitsForTheRootBlock) {
    CasterHost host;
    OctreeDriver driver;
    driver.Init(m_project, &m_transformation, m_schemes.get(), &m_renderer, &host, false);
    driver.SetDrawList({{m_transformation.GetBounds(), 0}});
    driver.SetGetIntenVsDis(true);
    driver.RunAnalysis();
    EXPECT_TRUE(driver.GetGetIntenVsDis());
    EXPECT_EQ(host.caster.calls, 0);
}

// The draw's paint step keeps the brush to the voxels the current render shows (the root
// block's voxels within the render's native thresholds), unless "maskBlank" is set.
TEST_F(VolumeStatisticsTest, TheDrawPaintsOnlyTheVisibleVolumeUnlessMaskBlankIsSet) {
    const auto [low, high] = m_schemes->GetCurrentRender()->GetNativeThresholds(1);
    ASSERT_GT(low.x, 0.0f);  // 0 is hidden
    ASSERT_GE(high.x, 200.0f / 255.0f);  // 200 is shown
    const bool blank = ConfigManager::GetBoolVariable("maskBlank");
    m_renderer.SetVoxelScale(glm::vec3(1.0f));
    m_renderer.ResetMaskTexture(false);
    const aabbf bounds = m_transformation.GetBounds();
    auto paint = [&](bool maskBlank, uint16_t id, float radius) {
        ConfigManager::SetBoolVariable("maskBlank", maskBlank);
        m_renderer.SetMaskID(id);
        m_renderer.PaintAt(glm::vec3(0.5f), radius, false, 0);
        m_driver.RunDenseMaskPasses(bounds);
    };
    std::vector<uint16_t> model(32 * 32 * 32, 0);
    auto modelPaint = [&](bool visibleOnly, uint16_t id, float radius) {
        for (int z = 0; z < 32; ++z)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const glm::vec3 d = (glm::vec3(x, y, z) + 0.5f) / 32.0f - glm::vec3(0.5f);
                    if (glm::dot(d, d) <= radius * radius && (!visibleOnly || z >= 16))
                        model[size_t((z * 32 + y) * 32 + x)] = id;
                }
    };
    auto mismatches = [&] {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        std::vector<uint16_t> mask(model.size(), 0xFFFF);
        glGetTextureImage(m_renderer.GetMaskTexture().GetID(), 0, GL_RED, GL_UNSIGNED_SHORT,
                          static_cast<GLsizei>(mask.size() * 2), mask.data());
        int wrong = 0;
        for (size_t i = 0; i < mask.size(); ++i) wrong += mask[i] != model[i];
        return wrong;
    };
    paint(false, 3, 10.5f / 32);
    modelPaint(true, 3, 10.5f / 32);
    EXPECT_EQ(mismatches(), 0);
    paint(true, 5, 6.5f / 32);
    modelPaint(false, 5, 6.5f / 32);
    EXPECT_EQ(mismatches(), 0);
    ConfigManager::SetBoolVariable("maskBlank", blank);
}

}  // namespace
