// `qvistor create-meshes PROJECT [--by-intensity] [--components] [--roi X0,Y0,Z0,X1,Y1,Z1]
// [--simplify] [--smooth N]`: the project's meshes cut from its painted masks (or, with
// --by-intensity, one per value of a label volume) in a hidden engine, saved into the project;
// prints the names of the new meshes.
#include "apps/qvistor/createmeshes.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/scopedsetting.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/sourcevoxels.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {
namespace {

constexpr const char* k_meshesUsage =
    "usage: qvistor create-meshes PROJECT [--by-intensity] [--components] [--roi X0,Y0,Z0,X1,Y1,Z1]\n"
    "                             [--simplify] [--smooth N]\n"
    "       (--roi: fractions 0 to 1 of the volume on each axis; --simplify: fewer triangles where\n"
    "       the surface is flat; --smooth: N smoothing passes, 0 to 100)\n";
constexpr int k_maxSmoothingPasses = 100;
constexpr auto k_limit = std::chrono::minutes(10);

struct MeshOptions {
    std::string project;
    bool byIntensity = false;
    bool components = false;
    bool hasRoi = false;
    bool simplify = false;
    int smoothing = 0;
    glm::vec3 low{0.0f}, high{1.0f};
};

bool ParseRoi(const std::string& text, MeshOptions& options) {
    float v[6];
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        const size_t end = i < 5 ? text.find(',', at) : text.size();
        if (end == std::string::npos) return false;
        const auto r = std::from_chars(text.data() + at, text.data() + end, v[i]);
        if (r.ec != std::errc() || r.ptr != text.data() + end || !std::isfinite(v[i]) || v[i] < 0.0f || v[i] > 1.0f)
            return false;
        at = end + 1;
    }
    options.low = glm::vec3(v[0], v[1], v[2]);
    options.high = glm::vec3(v[3], v[4], v[5]);
    return glm::all(glm::lessThan(options.low, options.high));
}

std::string ParseMeshOptions(int argc, char** argv, MeshOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--by-intensity") {
            options.byIntensity = true;
        } else if (flag == "--components") {
            options.components = true;
        } else if (flag == "--roi") {
            if (i + 1 >= argc) return "--roi needs six numbers";
            if (!ParseRoi(argv[++i], options))
                return "--roi takes X0,Y0,Z0,X1,Y1,Z1: fractions from 0 to 1 with each low below its high";
            options.hasRoi = true;
        } else if (flag == "--simplify") {
            options.simplify = true;
        } else if (flag == "--smooth") {
            const char* text = i + 1 < argc ? argv[++i] : "";
            const char* end = text + std::strlen(text);
            const auto r = std::from_chars(text, end, options.smoothing);
            if (!*text || r.ec != std::errc() || r.ptr != end || options.smoothing < 0 ||
                options.smoothing > k_maxSmoothingPasses)
                return "--smooth takes a number of passes from 0 to " + std::to_string(k_maxSmoothingPasses);
        } else if (flag.rfind("--", 0) == 0) {
            return "unknown option " + flag;
        } else {
            if (!options.project.empty()) return "one PROJECT only, not also \"" + flag + "\"";
            options.project = flag;
        }
    }
    if (options.project.empty()) return "a PROJECT is needed";
    return {};
}

// The distinct values of channel 0 of the finest level, above zero, on the 8- or 16-bit scale
// of the project's samples.
KZ::Result<std::vector<uint16_t>> VolumeValues(ProjectIO::Project project) {
    const ProjectIO::DataType type = project.GetDataType();
    if (type != ProjectIO::UINT8 && type != ProjectIO::UINT16)
        return KZ::Status::InvalidArgument("--by-intensity needs a project of 8- or 16-bit samples");
    std::vector<uint8_t> seen(65536, 0);
    const size_t sample = type == ProjectIO::UINT8 ? 1 : 2;
    const bool read = ProjectIO::ForEachBlockInRegion(
        project, 0, project.GetPyramidHeight(), glm::vec3(0.0f), glm::vec3(project.GetProjectDimensionsInUnitVoxels()),
        true, [&](const ProjectIO::Block&, const Raster& piece, const glm::vec3&, const glm::vec3&, const glm::vec3&) {
            if (!piece.Valid()) return true;
            const glm::ivec3 size = piece.GetSize();
            const size_t stride = piece.GetBytesPerVoxel();
            for (int z = 0; z < size.z; ++z)
                for (int y = 0; y < size.y; ++y) {
                    const unsigned char* line = piece.GetScanLinePtr(y, z);
                    // One 8-bit channel, the usual mask or label volume: its bytes are its values.
                    if (sample == 1 && stride == 1) {
                        for (int x = 0; x < size.x; ++x) seen[line[x]] = 1;
                        continue;
                    }
                    for (int x = 0; x < size.x; ++x) {
                        uint16_t v = 0;
                        std::memcpy(&v, line + size_t(x) * stride, sample);
                        seen[v] = 1;
                    }
                }
            return true;
        });
    if (!read) return KZ::Status::IOError("the volume could not be read");
    std::vector<uint16_t> values;
    for (int v = 1; v < 65536; ++v)
        if (seen[size_t(v)]) values.push_back(uint16_t(v));
    if (values.empty()) return KZ::Status::InvalidArgument("the volume holds no value above zero");
    return values;
}

// The region's fractions of the volume as fractions of the block tree, which is padded to
// whole blocks beyond the volume (a 260-voxel depth in blocks of 132 spans 264): the creation
// and the region box count in the tree. A project that did not record its source size is
// taken as whole blocks.
std::pair<glm::vec3, glm::vec3> TreeFractions(ProjectIO::Project project, const glm::vec3& low, const glm::vec3& high) {
    const glm::vec3 padded = glm::max(glm::vec3(project.GetProjectDimensionsInUnitVoxels()), glm::vec3(1.0f));
    const glm::vec3 scale = glm::max(glm::vec3(ProjectIO::GetSourceVoxels(project)), glm::vec3(1.0f)) / padded;
    return {low * scale, high * scale};
}

int CreateInEngine(ExecutionDriver& driver, const MeshOptions& options) {
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    driver.Update();
    app.SetOpenProjectsReadOnly(false);
    if (!app.OpenProjectByPath(options.project))
        return CommandFailed(options.project + " could not be opened as a project (see the errors above)");
    // After opening: the project's mesh manager starts the creation settings from their defaults.
    const ScopedBool components("mcConnectedComponents", options.components);
    const ScopedBool highest("mcHighestRes", true);
    const ScopedBool positive("positiveMask", false);
    // Simplified only when asked (the creation also reads the setting).
    const ScopedBool simplify("mcSimpl", options.simplify);
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (!project || !meshes || !project->GetMeshSet()) return CommandFailed(options.project + " holds no volume");
    ROIManager* roi = project->GetROIManager();
    if (options.hasRoi) {
        const auto [low, high] = TreeFractions(project->GetProjectFile(), options.low, options.high);
        if (!(roi && roi->SetNormalizedRoiBB(low, high))) meshes->SetRoi({low, high});
    }
    meshes->SetSegmentation(options.byIntensity);
    meshes->SetSimplify(options.simplify);
    meshes->SetSmoothingIterations(options.smoothing);
    // The command draws none of its meshes: they go to the project only.
    meshes->SetUploadsCreatedMeshes(false);

    // The message is made before the project closes: closing destroys the mesh manager, whose
    // error text it may quote.
    auto closeAndFail = [&app](const std::string& message) {
        const KZ::Status closed = app.CloseOpenedProject();
        const int code = CommandFailed(message);
        // A close that failed too says where the project's metadata stays.
        if (!closed.IsOk()) CommandFailed(closed);
        return code;
    };
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + k_limit;
    auto last = started;
    auto step = [&] {
        const auto now = std::chrono::steady_clock::now();
        app.Update(std::chrono::duration<float>(now - last).count());
        last = now;
    };
    // By intensity: one mesh per value the volume holds (its finest level, read block by block),
    // through the renderer's GPU mask program, as the engine's intensity list would give them.
    bool started_ = false;
    if (options.byIntensity) {
        const KZ::Result<std::vector<uint16_t>> found = VolumeValues(project->GetProjectFile());
        if (!found) return closeAndFail(KZ::UserMessage(found.GetStatus()));
        const std::vector<uint16_t>& values = *found;
        const std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
        KZ::Shader* program = dvr ? dvr->GetMeshMaskShader() : nullptr;
        if (program) {
            // Outside label mode the surface is that of every voxel above zero.
            program->Use();
            const KZ::ProgramUniforms u(*program);
            u.Int("u_overlapMask", 0);
            u.Int("u_useColorMap", 0);
            u.Vec2("u_nativeThreshold", glm::vec2(1.0e-6f, 1.0f));
            u.Int("u_cullPaint", 0);
        }
        if (roi) {
            const auto region = roi->GetNormalizedRoiForMarchingCubes();
            meshes->SetRoi({region.min, region.max});
        }
        meshes->SetTagSource(MeshManager::TagSource::IntensityLevels);
        meshes->CreateMeshes(project->GetMeshSet(), project->GetProjectFile(), program,
                             VoxelProject::IntensityLevelsAsTags(values, project->GetProjectFile().GetDataType()), 0);
        started_ = meshes->IsBusy();
    } else {
        project->CreateMesh();
        started_ = meshes->IsBusy();
    }
    if (!started_) {
        return closeAndFail("no mesh creation started" +
                            (meshes->GetLastCreationError().empty() ? std::string() : ": " + meshes->GetLastCreationError()));
    }
    while (meshes->IsBusy() && std::chrono::steady_clock::now() < deadline) step();
    if (meshes->IsBusy()) {
        return closeAndFail("the creation did not end within 10 minutes");
    }
    const std::vector<std::string> names = meshes->GetLastCreatedNames();
    if (names.empty()) {
        return closeAndFail(meshes->GetLastCreationError().empty() ? "No mesh was found." : meshes->GetLastCreationError());
    }
    meshes->QueueMeshSetTask(project->GetMeshSet());
    meshes->WaitForTasks();
    while (meshes->IsBusy() && std::chrono::steady_clock::now() < deadline) {
        meshes->WaitForTasks();
        step();
    }
    const MeshManager::BlockPlan plan = meshes->GetLastBlockPlan();
    printf("Created %zu meshes from %d blocks of level %d (first block %d)\n", names.size(), plan.count, plan.level,
           plan.first);
    const auto sizes = project->GetProjectFile().GetMeshNamesAndSizes(project->GetProjectFile().GetCurrentExperiment());
    for (const std::string& name : names) {
        const auto found = sizes.find(name);
        if (found == sizes.end()) {
            return closeAndFail("mesh " + name + " was not saved");
        }
        printf("  %s %d vertices %d triangles\n", name.c_str(), found->second.first, found->second.second);
    }
    printf("Creation time: %.3f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // The meshes are in the project only once its files are finished.
    if (const KZ::Status closed = app.CloseOpenedProject(); !closed.IsOk()) return CommandFailed(closed);
    return 0;
}

}  // namespace

int CreateMeshes(int argc, char** argv) {
    MeshOptions options;
    if (const std::string why = ParseMeshOptions(argc, argv, options); !why.empty()) return CommandFailed(why + "\n" + k_meshesUsage, 2);
    if (const KZ::Result<int> opens = CheckProjectOpens(options.project); !opens)
        return CommandFailed(opens.GetStatus());
    ExecutionDriver driver;
    if (const std::string why = StartHiddenEngine(driver); !why.empty()) return CommandFailed(why);
    return CreateInEngine(driver, options);
}

}  // namespace QvApp
