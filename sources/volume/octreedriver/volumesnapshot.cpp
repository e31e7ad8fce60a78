// An off-screen picture of a project's volume: the scheme file's renders, the project's
// octree driver streaming blocks until the view is complete (or time runs out) and one
// volume draw into a framebuffer of our own, read back as RGBA rows.
#include "volume/octreedriver/volumesnapshot.h"

#include <epoxy/gl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "platform/exclusivefile.h"

namespace {

// In degrees. It sets both the projection and, through the sine of its half, the eye's distance,
// so the volume keeps fitting the picture if this value changes.
constexpr float k_fieldOfView = 40.0f;

// CPU time summed over all of the process's threads, in milliseconds, so a difference between two
// calls can exceed the wall time between them. Only differences are used.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The volume centred on the origin, its longest side one unit long, model = world.
class SnapshotTransformation : public FixedTransformation {
public:
    explicit SnapshotTransformation(const glm::vec3& extent) : FixedTransformation(Box(extent), glm::mat4(1.0f), 1.0f) {}

private:
    // Dividing by the longest side keeps the proportions: an extent of (200, 100, 50) gives half
    // sides of (0.5, 0.25, 0.125). An extent of zero falls back to a unit cube instead of dividing
    // by zero.
    static aabbf Box(const glm::vec3& extent) {
        const float longest = std::max(extent.x, std::max(extent.y, extent.z));
        const glm::vec3 half = longest > 0.0f ? extent / longest * 0.5f : glm::vec3(0.5f);
        return {-half, half};
    }
};

class SnapshotHost : public EmptyOctreeDriverHost {};

// The framebuffer the volume is drawn into: colour and a cleared scene depth.
class SnapshotTarget {
public:
    // Makes both textures before the framebuffer that refers to them and returns whether GL finds
    // the framebuffer complete. The texels are undefined until BeginFrame clears them, and binding
    // 0 is left for texture and framebuffer.
    bool Create(int width, int height) {
        m_colour = KZ::CreateGLTexture();
        glBindTexture(GL_TEXTURE_2D, m_colour.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_depth = KZ::CreateGLTexture();
        glBindTexture(GL_TEXTURE_2D, m_depth.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        // The depth texture is handed to the driver's draw. It has level 0 alone, and GL's default
        // minifying filter expects mipmaps, so without this setting the texture would be
        // incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_framebuffer = KZ::CreateGLFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour.Get(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth.Get(), 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_width = width;
        m_height = height;
        return complete;
    }
    // Goes before each draw: it leaves this framebuffer bound with the viewport set, so the draw
    // that follows lands here.
    void BeginFrame() {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
        glViewport(0, 0, m_width, m_height);
        // glClear obeys the depth mask. If an earlier draw had left depth writes off, the depth
        // buffer would keep the previous frame.
        glDepthMask(GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Binds the framebuffer itself, so it works whatever a draw left bound, and puts GL's default
    // pack alignment of 4 back afterwards.
    void Read(std::vector<uint8_t>& rgba) const {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
        std::vector<uint8_t> rows(size_t(m_width) * size_t(m_height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // GL reads bottom row first; pictures are stored top row first.
        const size_t stride = size_t(m_width) * 4;
        rgba.resize(rows.size());
        // With a height of 3, picture row 0 comes from GL row 2, row 1 from row 1 and row 2 from
        // row 0.
        for (int y = 0; y < m_height; ++y)
            std::copy_n(rows.data() + size_t(m_height - 1 - y) * stride, stride, rgba.data() + size_t(y) * stride);
    }
    GLuint GetDepthTexture() const { return m_depth.Get(); }

private:
    KZ::GLTexture m_colour;
    KZ::GLTexture m_depth;
    // Last, so that it goes before the textures attached to it.
    KZ::GLFramebuffer m_framebuffer;
    int m_width = 0, m_height = 0;
};

bool LoadSchemes(std::string& error) {
    // The renders belong to the process, not to one RenderSchemes object, so the file is opened by
    // the first snapshot only. The list is tested again afterwards because its being filled is
    // what counts as success here.
    if (RenderSchemes::GetRenders().empty()) {
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    }
    if (RenderSchemes::GetRenders().empty()) {
        error = "no renders: the render-scheme file \"shaders/RenderSchemes.xml\" could not be read";
        return false;
    }
    return true;
}

int FindRender(const RenderSchemes& schemes, const std::string& name) {
    // Index 0 is valid because LoadSchemes has already refused an empty list. Otherwise the first
    // render whose name matches without regard to case wins, and -1 means none does.
    if (name.empty()) return 0;
    const auto& renders = RenderSchemes::GetRenders();
    for (size_t i = 0; i < renders.size(); ++i) {
        std::string candidate = renders[i].GetName();
        // The comparison below gets no end iterator for the name, so equal lengths are what keep
        // it from reading past the name's end.
        if (candidate.size() != name.size()) continue;
        if (std::equal(candidate.begin(), candidate.end(), name.begin(),
                       [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
            return int(i);
    }
    (void)schemes;
    return -1;
}

// Keeps a configuration value for the snapshot's lifetime only.
class ScopedInt {
public:
    // The old value is read in the initialiser list, before the body overwrites it, and the
    // destructor puts it back on every return path. The name is kept as a pointer, so it must
    // outlive the object; the callers here pass string literals.
    ScopedInt(const char* name, int value) : m_name(name), m_saved(ConfigManager::GetIntVariable(name)) {
        ConfigManager::SetIntVariable(name, value);
    }
    ~ScopedInt() { ConfigManager::SetIntVariable(m_name, m_saved); }

private:
    const char* m_name;
    int m_saved;
};
class ScopedFloat {
public:
    // The float counterpart of ScopedInt, with the same order and the same demand on the name's
    // lifetime.
    ScopedFloat(const char* name, float value) : m_name(name), m_saved(ConfigManager::GetFloatVariable(name)) {
        ConfigManager::SetFloatVariable(name, value);
    }
    ~ScopedFloat() { ConfigManager::SetFloatVariable(m_name, m_saved); }

private:
    const char* m_name;
    float m_saved;
};

}  // namespace

// Checks the options first, then sets up the view, streams, optionally times and turns, and reads
// the last draw back. Give it a fresh `out`: the frame times and the count of reduced turning
// frames are added to what is already there. Running out of time is not a failure; the picture is
// made and the missing blocks are reported.
bool RenderVolumeSnapshot(ProjectIO::Project project, const VolumeSnapshotOptions& options, VolumeSnapshot& out,
                          std::string& error) {
    if (options.width < 1 || options.height < 1 || options.width > k_maxSnapshotSide ||
        options.height > k_maxSnapshotSide) {
        error = "picture size must be 1 to " + std::to_string(k_maxSnapshotSide) + " pixels per side";
        return false;
    }
    // A NaN would pass through the clamp of the elevation below and spoil the eye position and
    // every matrix made from it.
    if (!std::isfinite(options.azimuth) || !std::isfinite(options.elevation)) {
        error = "azimuth and elevation must be finite numbers of degrees";
        return false;
    }
    if (project.IsEmpty() || project.GetFrameCount() < 1) {
        error = "the project holds no volume";
        return false;
    }
    // Negative levels pass this test and later mean a choice by view. The pyramid height is itself
    // a valid level, the finest.
    if (options.level > project.GetPyramidHeight()) {
        error = "level " + std::to_string(options.level) + " does not exist: the project has levels 0 to " +
                std::to_string(project.GetPyramidHeight());
        return false;
    }
    // Has to come before the lookup and activation below, which both need a filled list of
    // renders.
    if (!LoadSchemes(error)) return false;
    RenderSchemes schemes;
    const int renderIndex = FindRender(schemes, options.render);
    if (renderIndex < 0) {
        error = "no render named \"" + options.render + "\"; the renders are:";
        for (const auto& render : RenderSchemes::GetRenders()) error += " \"" + render.GetName() + "\"";
        return false;
    }
    schemes.ActivateRender(renderIndex, false);
    // A render that came without a chosen palette gets its first one.
    if (schemes.GetCurrentPaletteID().empty()) schemes.SetCurrentPalette(0);
    if (schemes.GetCurrentRender() == nullptr || !schemes.GetCurrentRender()->GetShader().IsLinked()) {
        error = "the render's program did not load";
        return false;
    }

    SnapshotTarget target;
    if (!target.Create(options.width, options.height)) {
        error = "the off-screen framebuffer could not be made";
        return false;
    }

    // A quadtree splits x and y only: its z extent is one block at every level.
    const int levels = int(OctreeNodes::Power(2, project.GetPyramidHeight()));
    // With a pyramid height of 3 the finest level has 8 blocks per side, so an octree gives (8, 8,
    // 8) and a quadtree (8, 8, 1).
    const glm::ivec3 scale(levels, levels, project.GetTreeK() == 8 ? levels : 1);
    // Scaling by the voxel size keeps uneven voxels in proportion: blocks of 64 voxels a side at
    // height 2 make 256 voxels, and voxels of (1, 1, 2) then give an extent of (256, 256, 512).
    const glm::vec3 extent = glm::vec3(project.GetBlockSize() * scale) * project.GetVoxelSize();
    SnapshotTransformation transformation(extent);
    SnapshotHost host;
    DenseVoxelRenderer renderer;
    renderer.Init(100, 100);

    // Refinement follows the picture's own pixel density when no stop is configured.
    const float blockStop = ConfigManager::GetFloatVariable("blockStop");
    // ScopedFloat reads the old value itself, so what is restored is the configured one, even if
    // it was zero and 1 stood in for it here.
    ScopedFloat stop("blockStop", blockStop > 0.0f ? blockStop : 1.0f);
    // Level 0 sets 1 and level 2 sets 3. Without a fixed level the present value is written back
    // unchanged.
    ScopedInt maxLevel("maxLevel", options.level >= 0 ? options.level + 1 : ConfigManager::GetIntVariable("maxLevel"));

    KZ::Camera camera;
    const float azimuth = glm::radians(options.azimuth);
    // At 90 degrees the line of sight would be parallel to the up vector (0, 0, 1) and the view
    // matrix would have no defined sideways axis.
    const float elevation = glm::radians(std::clamp(options.elevation, -89.0f, 89.0f));
    const aabbf bounds = transformation.GetBounds();
    // Half the box's diagonal is the radius of the sphere around it, so the picture fits from
    // every azimuth and elevation. For a unit cube it is about 0.866.
    const float radius = glm::length(bounds.max - bounds.min) * 0.5f;
    // In a picture taller than wide the horizontal angle is the narrower one, so the eye moves
    // back: 400 by 800 gives 0.5 and doubles the distance. Wide pictures stay at 1.
    const float fit = std::min(1.0f, float(options.width) / float(options.height));
    // A sphere just touches the edges of the view at radius / sin(half angle), not the tangent.
    // The unit cube in a wide picture gives 0.866 / 0.342 * 1.05, about 2.66, where the last
    // factor leaves a small border.
    const float distance = radius / std::sin(glm::radians(k_fieldOfView * 0.5f)) / fit * 1.05f;
    const glm::vec3 eye = distance * glm::vec3(std::cos(elevation) * std::cos(azimuth),
                                               std::cos(elevation) * std::sin(azimuth), std::sin(elevation));
    camera.SetPerspective(k_fieldOfView, float(options.width) / float(options.height));
    // Two radii on either side of the centre hold the whole sphere. For the unit cube at 2.66 that
    // is about 0.93 to 4.39. The one-percent floor would keep the near plane positive with a much
    // wider field of view.
    camera.SetNearFar(std::max(distance - radius * 2.0f, distance * 0.01f), distance + radius * 2.0f);
    camera.SetPosition(eye);
    camera.SetTarget(glm::vec3(0.0f));
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.UpdateProjection();
    camera.UpdateMatrices();

    // Declared after the transformation, schemes, renderer, host and configuration overrides, so
    // it is destroyed before them. The driver is given pointers to the first four, which must stay
    // alive as long as it does.
    OctreeDriver driver;
    driver.Init(project, &transformation, &schemes, &renderer, &host, false);
    driver.SetUseFakeHeadPosition(true);
    driver.SetFakeHeadPosition(eye);
    driver.SetCullingCamera(camera);
    // Mode 1 goes with a fixed level and works together with the maxLevel override above; mode 0
    // chooses by view.
    driver.SetResolutionMode(options.level >= 0 ? 1 : 0);
    // The driver gets this limit for its high-quality draws, while the streaming loop below
    // measures the same number of milliseconds against a deadline of its own.
    driver.SetHighResTimeLimitMs(options.timeLimitMs);
    for (size_t i = 0; i < options.cutPlanes.size(); ++i) {
        // The setter takes no index, so the plane it fills has to be selected first.
        driver.SelectCutplaneIndex(int(i));
        driver.SetCutPlaneObject(options.cutPlanes[i], false);
    }
    // The renders are the process's: the region's option is put back as it was.
    struct RegionOption {
        // Stays null when no region was asked for, and the destructor then leaves the option
        // alone.
        RenderSchemes::Render* render = nullptr;
        bool was = false;
        ~RegionOption() {
            if (render) render->EnableOption("ROI", was, false);
        }
    } regionOption;
    if (options.region) {
        regionOption.render = schemes.GetCurrentRender();
        // Read before the option is switched on, otherwise the value restored would be the one set
        // here.
        regionOption.was = regionOption.render->IsOptionEnabled("ROI");
        regionOption.render->EnableOption("ROI", true, false);
    }

    // Stream until a frame asks for nothing new, or the time runs out.
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const auto streamStart = Clock::now();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeLimitMs);
    // Counts quiet updates in a row: a single update with requests or missing blocks sets it back
    // to 0, and three quiet ones end the loop.
    int quietFrames = 0;
    // The streaming needs only what a draw would leave for it (the pixel density and the
    // eye): no frame is drawn until the blocks are there.
    driver.SetLodScale(float(options.height) * 0.5f * camera.GetProjectionMatrix()[1][1]);
    // The eye goes in as a point in model coordinates; the w of 1 makes any translation in the
    // matrix count.
    driver.SetDrawEyePosition(glm::vec3(transformation.GetInverseModelMatrix() * glm::vec4(eye, 1.0f)));
    while (quietFrames < 3) {
        driver.Update();
        const bool quiet = driver.GetRequests().empty() && driver.GetCountOfMissingBlock() == 0;
        quietFrames = quiet ? quietFrames + 1 : 0;
        // Tested after the update, so even a time limit of 0 gets one update. Leaving here goes on
        // with the blocks there are.
        if (std::chrono::steady_clock::now() >= deadline) break;
        // Sleeps only while blocks are awaited, so that the loop does not spin on a core; the
        // quiet updates follow one another at once.
        if (!quiet) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.missingBlocks = driver.GetCountOfMissingBlock() + int(driver.GetRequests().size());
    // Each streaming update forgets the region (a host sets it every frame); only draws follow.
    if (options.region) {
        // Fractions become positions in the box: with sides from -0.5 to 0.5, a fraction of 0.25
        // is -0.25 and 1 is 0.5.
        const glm::vec3 extent = bounds.max - bounds.min;
        driver.SetRoi(bounds.min + options.region->first * extent, bounds.min + options.region->second * extent);
    }
    // Set only after the loop, so the streaming above runs by view or fixed level and the finest
    // blocks are a matter for the draws.
    driver.SetForceHighRes(options.highQuality);
    if (options.timedFrames > 0) {
        // The caller's preparation goes first (out of every time), then one draw before the
        // timed ones: a high-quality draw first waits for every finest block, and the first
        // draw of a program has the driver build its machine code; both belong to streaming.
        double preparationMs = 0.0;
        if (options.beforeTimedFrames) {
            const auto preparationStart = Clock::now();
            options.beforeTimedFrames(camera.GetViewMatrix(), camera.GetProjectionMatrix());
            preparationMs = since(preparationStart);
        }
        target.BeginFrame();
        driver.Draw(target.GetDepthTexture(), false, &camera);
        glFinish();
        // The caller's preparation lies inside the interval since streamStart, so its time is
        // taken off again.
        out.stages.streamingMs = since(streamStart) - preparationMs;
        // Taken after the untimed draw, so the uploads that draw caused are not counted against
        // the timed frames.
        const int64_t uploadsBefore = driver.GetUploadStats().uploads;
        double timed = 0.0;
        for (int i = 0; i < options.timedFrames; ++i) {
            const auto frameStart = Clock::now();
            target.BeginFrame();
            driver.Draw(target.GetDepthTexture(), false, &camera);
            // GL calls return before the GPU has done the work. Without waiting here the time
            // would cover little more than issuing the commands.
            glFinish();
            out.frameMs.push_back(since(frameStart));
            timed += out.frameMs.back();
            if (options.afterTimedFrame) options.afterTimedFrame();
        }
        out.stages.timedUploads = driver.GetUploadStats().uploads - uploadsBefore;
        // Comes from these frames and not from the staged ones below, whose extra waits between
        // stages would lengthen it.
        out.msPerFrame = timed / options.timedFrames;
        // The same frames again, finished at every stage's end.
        double marks[3] = {0.0, 0.0, 0.0};
        double marchCpu = 0.0;
        Clock::time_point stageStart;
        double stageCpuStart = 0.0;
        int last = -1;
        // Each mark waits for the GPU, adds the time since the previous mark to its stage and
        // restarts both clocks last, so its own bookkeeping is not charged to the next stage.
        renderer.SetStageMark([&](int stage) {
            glFinish();
            const double ms = since(stageStart);
            const double cpuMs = ProcessCpuMs();
            // Within a frame only a mark beyond the previous one is added. A repeated or earlier
            // stage adds nothing but still restarts the clocks.
            if (stage >= 0 && stage < 3 && stage > last) marks[stage] += ms;
            if (stage == DenseVoxelRenderer::k_marchDone && stage > last) marchCpu += cpuMs - stageCpuStart;
            last = stage;
            stageStart = Clock::now();
            stageCpuStart = ProcessCpuMs();
        });
        for (int i = 0; i < options.timedFrames; ++i) {
            target.BeginFrame();
            // Waits for the clear, which would otherwise be counted in the first stage.
            glFinish();
            stageStart = Clock::now();
            stageCpuStart = ProcessCpuMs();
            last = -1;
            driver.Draw(target.GetDepthTexture(), false, &camera);
        }
        // The callback holds references to locals of this block and the draws below use the same
        // renderer, so it must be removed before the block ends.
        renderer.SetStageMark(nullptr);
        out.stages.depthMs = marks[DenseVoxelRenderer::k_depthDone] / options.timedFrames;
        out.stages.marchMs = marks[DenseVoxelRenderer::k_marchDone] / options.timedFrames;
        out.stages.marchCpuMs = marchCpu / options.timedFrames;
        out.stages.compositeMs = marks[DenseVoxelRenderer::k_compositeDone] / options.timedFrames;
    }
    if (options.turnFrames > 0) {
        driver.SetInteractiveView(true);
        // A thousandth of a millisecond is a target no real frame meets, which forces the moving
        // frames down to the reduced size.
        driver.GetInteractiveResolution().SetTargetFrameMs(1e-3);
        KZ::Camera turning = camera;
        // Counts down so that the turn ends on the picture's view: three frames stand at +2, +1
        // and 0 degrees.
        for (int i = options.turnFrames - 1; i >= 0; --i) {
            const float angle = azimuth + glm::radians(float(i));
            turning.SetPosition(distance * glm::vec3(std::cos(elevation) * std::cos(angle),
                                                     std::cos(elevation) * std::sin(angle), std::sin(elevation)));
            turning.SetTarget(glm::vec3(0.0f));
            // Only the position changes, so the projection copied from the picture's camera still
            // holds.
            turning.UpdateMatrices();
            target.BeginFrame();
            driver.Draw(target.GetDepthTexture(), false, &turning);
            out.reducedTurnFrames += driver.GetLastPassSize().x != 0 ? 1 : 0;
        }
    }
    // Skipped only when the last moving frame is itself the picture. After a turn the interactive
    // view is still on here, so this draw is the first one standing still.
    if (options.turnFrames <= 0 || options.stillAfterTurn) {
        target.BeginFrame();
        driver.Draw(target.GetDepthTexture(), false, &camera);
    }
    // A pass size of 0 in x stands for a draw at full size. It describes the last draw, so it is
    // read before anything else is drawn.
    out.reducedPicture = driver.GetLastPassSize().x != 0;
    driver.SetInteractiveView(false);
    // For high quality the count from the draw itself replaces the one taken at the end of
    // streaming.
    if (options.highQuality) out.missingBlocks = driver.GetHighResMissedCount();
    out.stages.drawnBlocks = int(driver.GetDrawList().size());
    out.stages.uploads = driver.GetUploadStats().uploads;
    out.stages.repeatedUploads = driver.GetUploadStats().repeats;
    out.stages.uploadMs = driver.GetUploadStats().ms;
    out.width = options.width;
    out.height = options.height;
    out.projection = camera.GetProjectionMatrix();
    out.view = camera.GetViewMatrix();
    out.boundsMin = bounds.min;
    out.boundsMax = bounds.max;
    // Finishes the drawing first, so the read-back time covers the reading and row flipping alone.
    glFinish();
    const auto readStart = Clock::now();
    target.Read(out.rgba);
    out.stages.readBackMs = since(readStart);
    glUseProgram(0);
    // The program was unbound by a direct GL call, so the shader class's own record of the current
    // program is reset with it.
    KZ::Shader::s_currentProgram = -1;
    return true;
}

namespace {

// Releases whatever has been made so far on each way out of WritePng. The PNG structure goes
// before the file it writes to.
struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// Takes over the descriptor: it is closed on every path, by hand if fdopen fails and through the
// FILE otherwise, so the caller must not close it.
bool WritePng(const VolumeSnapshot& snapshot, int fd) {
    PngFile out;
    out.file = ::fdopen(fd, "wb");
    if (!out.file) {
        ::close(fd);
        return false;
    }
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!out.png) return false;
    out.info = png_create_info_struct(out.png);
    if (!out.info) return false;
    // libpng reports errors by jumping back to this line with a non-zero value, and returning then
    // lets `out` clean up. Objects with destructors must not be created between here and the last
    // libpng call, since the jump would skip them.
    if (setjmp(png_jmpbuf(out.png))) return false;
    png_init_io(out.png, out.file);
    // The volume was composited over black: the colour alone is the picture.
    png_set_IHDR(out.png, out.info, png_uint_32(snapshot.width), png_uint_32(snapshot.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(out.png, out.info);
    // The rows hold four bytes per pixel but the file takes three. This makes libpng drop the
    // fourth byte of each; without it the rows would be read at the wrong spacing.
    png_set_filler(out.png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < snapshot.height; ++y)
        png_write_row(out.png, snapshot.rgba.data() + size_t(y) * size_t(snapshot.width) * 4);
    png_write_end(out.png, out.info);
    // Buffered data may fail to reach the disk only now, for instance when it is full, so both the
    // flush and the close count towards success.
    const bool flushed = std::fflush(out.file) == 0 && !std::ferror(out.file);
    const bool closed = std::fclose(out.file) == 0;
    // Keeps the destructor from closing the file a second time.
    out.file = nullptr;
    return flushed && closed;
}

}  // namespace

bool ProbeSnapshotPath(const std::string& path, std::string& error) {
    std::filesystem::path made;
    const int fd = Platform::CreateExclusiveBeside(path, 0666, made, error);
    if (fd < 0) {
        // `error` already holds the helper's reason. The right side is built from it before the
        // assignment replaces it.
        error = "cannot write " + path + ": " + error;
        return false;
    }
    ::close(fd);
    std::error_code ignored;
    std::filesystem::remove(made, ignored);
    return true;
}

bool WriteSnapshotPNG(const VolumeSnapshot& snapshot, const std::string& path, std::string& error) {
    // WritePng steps through the rows by pointer without checks, so the buffer has to match
    // exactly: 800 by 600 needs 1,920,000 bytes.
    if (snapshot.width < 1 || snapshot.height < 1 ||
        snapshot.rgba.size() != size_t(snapshot.width) * size_t(snapshot.height) * 4) {
        error = "no picture to write";
        return false;
    }
    // A new file of our own, renamed over the target: a link or file planted at any name
    // is replaced, never followed or emptied.
    std::filesystem::path temporary;
    std::string why;
    const int fd = Platform::CreateExclusiveBeside(path, 0666, temporary, why);
    if (fd < 0) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    std::error_code ignored;
    // The descriptor is closed by now whatever the result, so only the temporary file is left to
    // remove.
    if (!WritePng(snapshot, fd)) {
        std::filesystem::remove(temporary, ignored);
        error = "cannot write " + path;
        return false;
    }
    std::error_code failed;
    // The temporary lies beside the target, so this is a rename rather than a copy, and a reader
    // of the path finds either the old file or the complete new one.
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        std::filesystem::remove(temporary, ignored);
        error = "cannot write " + path + ": " + failed.message();
        return false;
    }
    return true;
}
