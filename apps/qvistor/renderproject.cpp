// `qvistor render-project PROJECT OUT.png [options]`: the project opened in the engine (its
// window hidden, so it runs under Xvfb), drawn by the engine's off-screen render and written
// as a PNG picture.
#include "apps/qvistor/renderproject.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <thread>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/firstwindow.h"
#include "apps/qvistor/framing.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/roicommand.h"
#include "apps/qvistor/scopedsetting.h"
#include "capture/capturemanager.h"
#include "capture/imageoperations.h"
#include "capture/snapshotcapturereceiver.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "meshes/meshset/meshset.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "scene/scatterplot/visualization.h"
#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzresult.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzshader/kzshader.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "roommanager/roommanager.h"

namespace QvApp {
namespace {

constexpr float k_fieldOfView = 40.0f;

constexpr const char* k_usage =
    "usage: qvistor render-project PROJECT OUT.png|OUT.jpg|OUT.tif [--size WxH] [--render NAME] [--azimuth DEG]\n"
    "                              [--elevation DEG] [--level N | --quality high] [--plot 0|1|2]\n"
    "                              [--frame N] [--roi X0,Y0,Z0,X1,Y1,Z1 | --roi-id N] [--camera framed|engine]\n";

bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseDegrees(const std::string& text, float& value) {
    try {
        size_t used = 0;
        value = std::stof(text, &used);
        return used == text.size() && std::isfinite(value);
    } catch (...) {
        return false;
    }
}

bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height);
}

// Without a name a first picture is a maximum-intensity projection: it shows every value's
// brightness as it is, where emission and absorption dims bright objects behind dim ones.
constexpr const char* k_firstPictureRender = "Maximum Intensity";

int FindRender(const std::string& name) {
    const auto& renders = RenderSchemes::GetRenders();
    if (name.empty()) {
        const int first = FindRender(k_firstPictureRender);
        return first >= 0 ? first : renders.empty() ? -1 : 0;
    }
    auto lower = [](std::string text) {
        for (char& c : text) c = char(std::tolower((unsigned char)c));
        return text;
    };
    for (size_t i = 0; i < renders.size(); ++i)
        if (lower(renders[i].GetName()) == lower(name)) return int(i);
    return -1;
}

// The camera on a sphere around the volume (or the shown scatter plot), looking at its
// centre from the given angles, at the distance where its bounding box fills the middle
// 80 % of the picture.
void PlaceCamera(KZ::Camera& camera, VoxelProject& project, const VolumeSnapshotOptions& options) {
    const ITransformation* transformation = project.GetTransformation();
    if (!transformation) return;
    std::array<glm::vec3, 8> corners;
    if (!ShownPlotCorners(project, corners)) corners = WorldCorners(*transformation);
    const float azimuth = glm::radians(options.azimuth);
    const float elevation = glm::radians(std::clamp(options.elevation, -89.0f, 89.0f));
    const glm::vec3 toEye(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                          std::sin(elevation));
    const float distance =
        FramingDistance(corners, toEye, k_fieldOfView, float(options.width) / float(options.height), k_framedShare);
    glm::vec3 centre(0.0f);
    for (const glm::vec3& corner : corners) centre += corner / 8.0f;
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.SetPosition(centre + distance * toEye);
    camera.SetTarget(centre);
}

// Whether any pixel where the corners project (the rectangle around them) differs from the
// picture's corner pixel, the background. A grab keeps its rows bottom first.
bool DrawnWithin(const Raster& picture, const std::array<glm::vec3, 8>& corners, const glm::mat4& viewProjection) {
    const glm::ivec3 size = picture.GetSize();
    glm::vec2 lo(1.0f), hi(-1.0f);
    for (const glm::vec3& corner : corners) {
        const glm::vec4 clip = viewProjection * glm::vec4(corner, 1.0f);
        if (clip.w <= 0.0f) return true;  // the camera is inside the box: the whole picture counts
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        lo = glm::min(lo, ndc);
        hi = glm::max(hi, ndc);
    }
    const int x0 = std::clamp(int(std::floor((lo.x + 1.0f) * 0.5f * float(size.x))), 0, size.x);
    const int x1 = std::clamp(int(std::ceil((hi.x + 1.0f) * 0.5f * float(size.x))), 0, size.x);
    const int y0 = std::clamp(int(std::floor((1.0f - hi.y) * 0.5f * float(size.y))), 0, size.y);
    const int y1 = std::clamp(int(std::ceil((1.0f - lo.y) * 0.5f * float(size.y))), 0, size.y);
    const size_t voxel = picture.GetBytesPerVoxel();
    const uint8_t* background = picture.GetScanLinePtr(0, 0);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = picture.GetScanLinePtr(size.y - 1 - y, 0);
        for (int x = x0; x < x1; ++x)
            if (std::memcmp(row + size_t(x) * voxel, background, voxel) != 0) return true;
    }
    return false;
}

// Whether the histogram of the drawn blocks counts any value above zero: a volume of zeros
// rightly draws nothing. An empty histogram (none was taken) counts as data.
bool HistogramHoldsData(const std::vector<glm::vec4>& histogram) {
    if (histogram.empty()) return true;
    for (size_t v = 1; v < histogram.size(); ++v)
        for (int c = 0; c < 4; ++c)
            if (histogram[v][c] > 0.0f) return true;
    return false;
}

bool Streamed(VoxelProject& project) {
    OctreeDriver& octree = project.GetOctreeDriver();
    // The stored meshes count too: every announced name has arrived (or was dropped).
    const std::shared_ptr<MeshSet> meshes = project.GetMeshSetPtr();
    if (meshes && !meshes->GetPendingMeshNames().empty()) return false;
    // Skeletons and molecules are drawn from the project's last finished background fill,
    // which a busy machine may not have finished yet: the second fill is queued when the
    // first one comes in, so from then on the frames draw them.
    if (project.GetFinishedFillCount() < 2) return false;
    return octree.GetCountOfMissingBlock() == 0 && octree.GetRequests().empty();
}

// A snapshot at the picture's own field of view: the camera is placed for it.
class FramedSnapshot : public SnapshotCaptureReceiver {
public:
    FramedSnapshot(glm::ivec2 size, Raster& taken)
        : SnapshotCaptureReceiver(size, false, [&taken](Raster frame) { taken = std::move(frame); }) {}
    float GetFOV() const override { return k_fieldOfView; }
};

// The picture through the capture manager, as every picture of the engine is taken: a
// snapshot receiver installed, the frame's off-screen render handed to it, the finished
// receiver removed.
Raster TakeSnapshot(qvApplication& app, glm::ivec2 size) {
    CaptureManager* capture = app.GetCorePointer()->GetCaptureManager();
    if (!capture) return app.OffScreenRender(size, false, k_fieldOfView);
    Raster taken;
    capture->SetReciever(std::make_shared<FramedSnapshot>(size, taken));
    capture->DoOffScreenRender(app);
    capture->Update(0.0f);
    capture->SetReciever(nullptr);
    return taken;
}

// The picture's file format from its name: PNG, JPEG or TIFF; empty for any other.
std::string PictureFormat(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = char(std::tolower((unsigned char)c));
    if (extension == ".png") return "png";
    if (extension == ".jpg" || extension == ".jpeg") return "jpeg";
    if (extension == ".tif" || extension == ".tiff") return "tiff";
    return {};
}

constexpr uint8_t k_jpegQuality = 95;

bool WritePicture(const Raster& picture, const std::string& path, const std::string& format) {
    if (format == "jpeg") return WriteJpegFile(picture, path, KZ::Location::WorkingDir, k_jpegQuality, false);
    if (format == "tiff") return WriteTiffFile(picture, 3, path, false);
    return WritePngFile(picture, path, KZ::Location::WorkingDir, false);
}

void PrintPlotPoints(VoxelProject& project, int plot) {
    const MVD::Visualization& shown = *project.GetMultivariateDataMap().at(plot);
    printf("Plot %d: %zu points\n", plot, shown.GetPoints().size());
    // The columns on the X, Y, Z and colour axes (-1 none), as stored with the project.
    const glm::ivec4 axes = shown.GetAxisIndex();
    printf("Plot axes: %d %d %d %d\n", axes.x, axes.y, axes.z, axes.w);
}

// The mask statistics as the engine gathers them after a mask edit: the masked volumes are
// counted, which starts one histogram per mask in use, one per drawn frame; each mask's row
// becomes a point of the plot.
KZ::Status GatherMaskStatistics(qvApplication& app, VoxelProject& project, const VolumeSnapshotOptions& options,
                                bool engineCamera, std::chrono::steady_clock::time_point deadline) {
    OctreeDriver& octree = project.GetOctreeDriver();
    GeometryRenderer* geometry = app.GetCorePointer()->GetGeometryRenderer();
    const glm::ivec2 size(options.width, options.height);
    octree.SetCountVolume(true);
    while ((octree.GetCountVolume() || project.IsGatheringMaskStatistics()) && std::chrono::steady_clock::now() < deadline) {
        if (geometry) geometry->Clear(false);
        app.Update(0.0f);
        if (!engineCamera) PlaceCamera(*app.GetCorePointer()->GetCamera(), project, options);
        if (!app.OffScreenRender(size, false, k_fieldOfView).Valid()) {
            return KZ::Status::IOError("the off-screen render failed");
        }
    }
    if (octree.GetCountVolume() || project.IsGatheringMaskStatistics()) {
        return KZ::Status::IOError("the mask statistics were not gathered in time; no picture was written");
    }
    // The ordinary histogram the pass asks for at its end is for display.
    octree.CancelHistogram();
    return KZ::Status::Ok();
}

// Opens the project in the running engine, streams it until a render asks for nothing new
// (or the time runs out) and keeps the last off-screen render, top row first.
KZ::Status RenderThroughEngine(ExecutionDriver& driver, const std::string& path, const VolumeSnapshotOptions& options,
                               int plot, int frame, const RoiRequest& roi, bool engineCamera, VolumeSnapshot& out,
                               Raster& picture) {
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    const int renderIndex = FindRender(options.render);
    if (renderIndex < 0) {
        std::string names;
        for (const auto& render : RenderSchemes::GetRenders()) names += " \"" + render.GetName() + "\"";
        return KZ::Status::InvalidArgument("no render named \"" + options.render + "\"; the renders are:" + names);
    }
    // The volume alone over black: no sky, no room, no scale bar, no smoothing of edges, and
    // none of the frustums that mark a project's key frames while they are edited (read when
    // the project opens).
    ScopedInt sky("skyboxID", -1);
    ScopedBool msaa("useMSAA", false);
    ScopedBool scaleBar("scaleBar", false);
    ScopedBool keyFrameIndicators("hideKeyFrameIndicatorsByDefault", true);
    const float configuredStop = ConfigManager::GetFloatVariable("blockStop");
    ScopedFloat stop("blockStop", configuredStop > 0.0f ? configuredStop : 1.0f);
    ScopedInt maxLevel("maxLevel", options.level >= 0 ? options.level + 1 : ConfigManager::GetIntVariable("maxLevel"));
    if (RoomManager* room = core.GetRoom()) room->SetRoomVisibleState(false);
    driver.Update();
    // A picture changes nothing of the project's files.
    app.SetOpenProjectsReadOnly(true);
    if (!app.OpenProjectByPath(path)) {
        return KZ::Status::InvalidArgument(path + " could not be opened as a project (see the errors above)");
    }
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    if (!project || !project->GetRenderSchemes()) {
        return KZ::Status::InvalidArgument(path + " holds no volume");
    }
    RenderSchemes& schemes = *project->GetRenderSchemes();
    // A project with shader settings of its own is drawn with them unless a render is named.
    if (!options.render.empty() || !project->HasStoredShaderSettings()) schemes.ActivateRender(renderIndex, false);
    if (schemes.GetCurrentPaletteID().empty()) schemes.SetCurrentPalette(0);
    if (!schemes.GetCurrentRender() || !schemes.GetCurrentRender()->GetShader().IsLinked()) {
        return KZ::Status::IOError("the render's program did not load");
    }
    // The plot as the scatter-plot tool's source switch shows it.
    // The mask statistics are gathered once the blocks are there (below).
    if (plot >= 0) {
        project->SwitchMultivariateDataSource(plot);
        if (plot != VoxelProject::k_maskStatisticsPlotSource) PrintPlotPoints(*project, plot);
    }
    // A time point of a series: the playback a series starts with stops there, its blocks
    // stream and its annotations (onion series, traces) are drawn for it.
    if (frame >= 0) {
        const int frames = project->GetFrameCount();
        if (frame >= frames) {
            return KZ::Status::InvalidArgument("frame " + std::to_string(frame) +
                                               " does not exist: the project has frames 0 to " +
                                               std::to_string(frames - 1));
        }
        project->SetPlayState(false, true);
        project->LoadFrame(frame, true);
        printf("Frame %d of %d\n", frame, frames);
    }
    // The box (or stored region with its mask) the volume is cut to; its edges are drawn.
    if (roi.Any())
        if (KZ::Status cut = ApplyRoiRequest(*project, roi); !cut.IsOk()) return cut;
    GeometryRenderer* geometry = core.GetGeometryRenderer();
    OctreeDriver& octree = project->GetOctreeDriver();
    octree.SetResolutionMode(options.level >= 0 ? 1 : 0);
    octree.SetHighResTimeLimitMs(options.timeLimitMs);

    KZ::Camera& camera = *core.GetCamera();
    // The engine's camera stays where the opened project left it (as a host driving the
    // exports sees it), or goes round the volume at the asked angles.
    auto place = [&]() {
        if (!engineCamera) PlaceCamera(camera, *project, options);
    };
    const glm::ivec2 size(options.width, options.height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeLimitMs);
    auto last = std::chrono::steady_clock::now();
    int quiet = 0;
    // Streaming needs no picture: what a draw of the view would leave for it is set
    // directly, and frames are drawn only once the blocks are there.
    auto aim = [&]() {
        place();
        camera.SetPerspective(k_fieldOfView, float(options.width) / float(options.height));
        camera.UpdateProjection();
        camera.UpdateMatrices();
        octree.AimStreaming(camera, options.height);
    };
    aim();
    while (quiet < 3) {
        const auto now = std::chrono::steady_clock::now();
        // What the previous frame collected goes, as at the end of a window's frame.
        if (geometry) geometry->Clear(false);
        app.Update(std::chrono::duration<float>(now - last).count());
        last = now;
        aim();
        quiet = Streamed(*project) ? quiet + 1 : 0;
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (quiet == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The picture shows the data's range: the window from the histogram of the drawn blocks.
    // The engine's own view keeps the render's own window, as a host's picture has it.
    FirstWindow window(project);
    while (!engineCamera && window.Pending() && std::chrono::steady_clock::now() < deadline) {
        if (geometry) geometry->Clear(false);
        app.Update(0.0f);
        place();
        picture = app.OffScreenRender(size, false, k_fieldOfView);
        if (!picture.Valid()) {
            return KZ::Status::IOError("the off-screen render failed");
        }
    }
    // The histogram that follows the window is for display: this process shows none.
    if (engineCamera || !window.Pending()) octree.CancelHistogram();
    if (plot == VoxelProject::k_maskStatisticsPlotSource) {
        if (KZ::Status gathered = GatherMaskStatistics(app, *project, options, engineCamera, deadline);
            !gathered.IsOk())
            return gathered;
        PrintPlotPoints(*project, plot);
        // The counted volume of each mask in use, in the project's units cubed.
        for (const uint16_t tag : project->GetOctreeDriver().GetMaskedTags())
            printf("Mask %d volume: %g\n", int(tag), double(project->GetOctreeDriver().GetMaskedVolumeByID(tag)));
    }
    place();
    picture = TakeSnapshot(app, size);
    if (!picture.Valid()) {
        return KZ::Status::IOError("the off-screen render failed");
    }
    if ((frame >= 0 || roi.Any() || engineCamera) && project->GetTransformation()) {
        // The matrix the project's annotations were drawn with, for checking the picture.
        const glm::mat4 m = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                            project->GetTransformation()->GetCorrectedTransform();
        printf("Project to clip:");
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) printf(" %.9g", double(m[c][r]));
        printf("\n");
    }
    if (plot > 0) {
        // The projection the points were drawn with, for checking the picture.
        const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
        printf("Plot view-projection:");
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) printf(" %.9g", double(viewProjection[c][r]));
        printf("\n");
    }
    out.missingBlocks = octree.GetCountOfMissingBlock() + int(octree.GetRequests().size());
    const bool drewBlocks = !octree.GetDrawList().empty();
    if (options.highQuality) {
        octree.SetForceHighRes(true);
        place();
        picture = TakeSnapshot(app, size);
        out.missingBlocks = octree.GetHighResMissedCount();
        octree.SetForceHighRes(false);
    }
    // Blocks of data drawn but not a pixel where the volume lies: a scale the scene cannot
    // draw, say. A shown scatter plot takes the volume's place in the picture.
    const bool drewVolume = plot > 0 || !project->GetTransformation() || !HistogramHoldsData(octree.GetHistogram()) ||
                            DrawnWithin(picture, WorldCorners(*project->GetTransformation()),
                                        camera.GetProjectionMatrix() * camera.GetViewMatrix());
    if (const KZ::Status closed = app.CloseOpenedProject(); !closed.IsOk()) return closed;
    // A picture without the project's blocks would pass for one of an empty volume.
    if (!drewBlocks) {
        return KZ::Status::IOError("no block of " + path + " could be drawn; no picture was written");
    }
    if (out.missingBlocks > 0) {
        return KZ::Status::IOError(std::to_string(out.missingBlocks) + " block(s) of " + path +
                                   " did not arrive in time; no picture was written");
    }
    if (!drewVolume) {
        return KZ::Status::IOError("nothing was drawn where the volume of " + path + " lies; no picture was written");
    }

    out.width = options.width;
    out.height = options.height;
    return KZ::Status::Ok();
}

}  // namespace

int RenderProject(int argc, char** argv) {
    if (argc < 3) {
        fputs(k_usage, stderr);
        return 2;
    }
    const std::string projectPath = argv[1];
    const std::string outPath = argv[2];
    VolumeSnapshotOptions options;
    bool levelGiven = false, qualityGiven = false;
    int plot = -1;
    int frame = -1;
    RoiRequest roi;
    bool engineCamera = false;
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return CommandFailed("option " + flag + " needs a value\n" + k_usage, 2);
        const std::string value = argv[++i];
        if (flag == "--size") {
            if (!ParseSize(value, options.width, options.height) || options.width < 1 || options.height < 1 ||
                options.width > k_maxPictureSide || options.height > k_maxPictureSide)
                return CommandFailed("--size must be WIDTHxHEIGHT with each side from 1 to " +
                                std::to_string(k_maxPictureSide) + " pixels, not \"" + value + "\"",
                            2);
        } else if (flag == "--render") {
            if (value.empty()) return CommandFailed("--render needs the name of a render", 2);
            options.render = value;
        } else if (flag == "--azimuth") {
            if (!ParseDegrees(value, options.azimuth)) return CommandFailed("--azimuth must be a number of degrees", 2);
        } else if (flag == "--elevation") {
            if (!ParseDegrees(value, options.elevation)) return CommandFailed("--elevation must be a number of degrees", 2);
        } else if (flag == "--level") {
            if (!ParseInt(value, options.level) || options.level < 0)
                return CommandFailed("--level must be a whole number from 0", 2);
            levelGiven = true;
        } else if (flag == "--plot") {
            if (!ParseInt(value, plot) || plot < 0 || plot > 2)
                return CommandFailed("--plot must be 0 (none), 1 (the imported table) or 2 (the mask statistics)", 2);
        } else if (flag == "--frame") {
            if (!ParseInt(value, frame) || frame < 0) return CommandFailed("--frame must be a whole number from 0", 2);
        } else if (flag == "--roi") {
            if (roi.Any() || !ParseRoiBox(value, roi))
                return CommandFailed("--roi takes one box X0,Y0,Z0,X1,Y1,Z1 of six numbers (not with --roi-id)", 2);
        } else if (flag == "--roi-id") {
            if (roi.Any() || !ParseRoiId(value, roi))
                return CommandFailed("--roi-id takes the id of one stored region, a whole number other than 0 (not with --roi)", 2);
        } else if (flag == "--camera") {
            if (value != "framed" && value != "engine")
                return CommandFailed("--camera takes \"framed\" (round the volume at the asked angles) or \"engine\" (the "
                            "engine's own view of the opened project)",
                            2);
            engineCamera = value == "engine";
        } else if (flag == "--quality") {
            if (value != "high") return CommandFailed("--quality takes only \"high\"", 2);
            options.highQuality = true;
            qualityGiven = true;
        } else {
            return CommandFailed("unknown option " + flag + "\n" + k_usage, 2);
        }
    }
    if (levelGiven && qualityGiven) return CommandFailed("--level and --quality high exclude each other", 2);
    const std::string format = PictureFormat(outPath);
    if (format.empty()) return CommandFailed("the picture's name must end in .png, .jpg, .jpeg, .tif or .tiff: " + outPath, 2);

    // The output's folder must exist and take a file before any work is done.
    const std::filesystem::path out(outPath);
    const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
    std::error_code failed;
    if (!std::filesystem::is_directory(folder, failed))
        return CommandFailed("cannot write " + outPath + ": the folder " + folder.string() + " does not exist");
    if (std::filesystem::is_directory(out, failed)) return CommandFailed("cannot write " + outPath + ": it is a folder");
    if (std::string why; !ProbeSnapshotPath(outPath, why)) return CommandFailed(why);

    const KZ::Result<int> opens = CheckProjectOpens(projectPath);
    if (!opens) return CommandFailed(opens.GetStatus());
    const int pyramidHeight = *opens;
    if (options.level > pyramidHeight)
        return CommandFailed("level " + std::to_string(options.level) + " does not exist: the project has levels 0 to " +
                    std::to_string(pyramidHeight));

    // The engine itself, its window hidden: the project opens as in the viewer and the
    // picture is the engine's off-screen render of the view.
    ExecutionDriver driver;
    if (const std::string why = StartHiddenEngine(driver); !why.empty()) return CommandFailed(why);
    if (const KZ::Status fits = FitsTheGLLimits(options.width, options.height); !fits.IsOk())
        return CommandFailed(fits);
    VolumeSnapshot snapshot;
    Raster picture;
    if (const KZ::Status rendered =
            RenderThroughEngine(driver, projectPath, options, plot, frame, roi, engineCamera, snapshot, picture);
        !rendered.IsOk())
        return CommandFailed(rendered);
    if (!WritePicture(picture, outPath, format)) return CommandFailed("cannot write " + outPath + " (see the errors above)");
    printf("Wrote %s (%d x %d)\n", outPath.c_str(), snapshot.width, snapshot.height);
    return 0;
}

}  // namespace QvApp
