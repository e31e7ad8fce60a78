// Mesh creation and mesh-file imports beside their references in the same run.
//
// Creation: a 256^3 16-bit label volume (balls of labels 3 and 7) converted into a project of
// 64^3 blocks (a tree of height 2), meshed by the mesh manager by intensity in label mode on its
// workers (the CPU preparation; no GL here), from the start of the creation until its meshes are
// in the set. Reference: scikit-image's marching cubes on the two label masks of the same volume
// (bench/meshcreation_reference.py, python3-skimage), which also writes the volume's planes.
//
// Imports: the generated grid mesh (tests/apps/meshfiles.py, 300 x 300 quads) read into a
// project database per format, beside the time `assimp info` reports for its own import of the
// same file (assimp-utils; it reads OBJ, GLB and FBX). assimp reads no STEP geometry: a STEP
// sphere is timed beside OpenCASCADE alone reading and triangulating the same file
// (tests/meshes/meshset/stepfixture, `makestep read`), without the records we store.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshfileloaders.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzassert.h"
#include "platform/childprocess.h"
#include "projectfileio/projectio.h"
#include "benchconditions.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_size = 256;
constexpr int k_runs = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Quiet(const char*, va_list) {}

}  // namespace

int main() {
    LoggingFunc = Quiet;
    const fs::path work = fs::temp_directory_path() / ("meshcreation_bench_" + std::to_string(::getpid()));
    fs::create_directories(work);

    // ---- the reference writes the volume and times scikit-image --------------------------------
    Platform::ChildProcess python;
    const std::string script = fs::path(QVISTOR_SOURCE_DIR) / "bench" / "meshcreation_reference.py";
    const Platform::ChildProcessResult ran = python.Run(
        {"/usr/bin/python3", script, std::to_string(k_size), (work / "planes").string(), std::to_string(k_runs)},
        (work / "reference.txt").string());
    double referenceSeconds = 0.0;
    long referenceTriangles = 0;
    {
        std::istringstream words(ReadText(work / "reference.txt"));
        std::string name;
        words >> name >> referenceSeconds >> referenceTriangles;
        if (!ran.started || ran.exitCode != 0 || name != "skimage") {
            fprintf(stderr, "the scikit-image reference did not run:\n%s\n", ReadText(work / "reference.txt").c_str());
            return 1;
        }
    }

    // ---- the project ------------------------------------------------------------------------
    std::vector<std::string> planes;
    for (const auto& entry : fs::directory_iterator(work / "planes")) planes.push_back(entry.path().string());
    std::sort(planes.begin(), planes.end());
    {
        ProjectIO::Project project = ProjectIO::CreateProject(work.string(), "labels").ValueOr(ProjectIO::Project(nullptr));
        auto reader = std::make_shared<TIFFReader>();
        if (KZ::Status opened = reader->OpenFiles(planes, false); !opened.IsOk()) {
            fprintf(stderr, "%s\n", opened.GetMessage().c_str());
            return 1;
        }
        ConversionDriver conversion(false);
        conversion.SetMaxBlockVoxels(64 * 64 * 64);
        conversion.SetInput(DataProvider(reader));
        conversion.SetOutput(project);
        (void)conversion.Start();
        if (!conversion.GetOutcome().IsOk()) {
            fprintf(stderr, "the project could not be made\n");
            return 1;
        }
    }
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject((work / "labels" / "labels.qvg").string(), ProjectIO::OpenMode::ReadWrite, project); !opened.IsOk())
        fprintf(stderr, "%s\n", opened.GetMessage().c_str());
    if (project.IsEmpty()) return 1;

    ConfigManager::SetBoolVariable("mcHighestRes", true);
    ConfigManager::SetBoolVariable("mcConnectedComponents", false);
    ConfigManager::SetBoolVariable("mcSimpl", false);
    double best = 1.0e9;
    int meshes = 0;
    long triangles = 0;
    MeshManager::BlockPlan plan;
    for (int run = 0; run < k_runs; ++run) {
        MeshManager manager;
        manager.LoadTagOpacities(project.GetDBAccessor());
        manager.SetTagSource(MeshManager::TagSource::IntensityLevels);
        manager.SetSegmentation(true);
        manager.SetSimplify(false);
        auto set = std::make_shared<MeshSet>();
        const auto start = std::chrono::steady_clock::now();
        if (!manager.CreateMeshes(set, project, nullptr, {3, 7}, 0) || !manager.WaitForCreation(600000)) return 1;
        best = std::min(best, Seconds(start));
        plan = manager.GetLastBlockPlan();
        meshes = int(set->GetMeshes().size());
        triangles = 0;
        for (const auto& mesh : set->GetMeshes()) triangles += mesh->GetIndexCount() / 3;
    }
    printf("creation %d^3 labels, %d blocks of level %d: %.3f s, %d meshes, %ld triangles\n", k_size, plan.count,
           plan.level, best, meshes, triangles);
    printf("scikit-image marching cubes: %.3f s, %ld triangles\n", referenceSeconds, referenceTriangles);
    printf("ratio (ours / scikit-image): %.2f\n", best / referenceSeconds);

    // ---- imports ------------------------------------------------------------------------------
    Platform::ChildProcess files;
    files.Run({"/usr/bin/python3", (fs::path(QVISTOR_SOURCE_DIR) / "tests" / "apps" / "meshfiles.py").string(),
               (work / "files").string(), "300"},
              "");
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    for (const char* format : {"obj", "glb", "ng", "fbx"}) {
        const std::string path = (work / "files" / (std::string("grid.") + format)).string();
        double ours = 1.0e9;
        for (int run = 0; run < k_runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const std::string name = std::string("grid_") + format;
            bool stored = false;
            if (std::string(format) == "obj") stored = MeshFileLoaders::LoadOBJ(path, name, db);
            else if (std::string(format) == "glb") stored = MeshFileLoaders::LoadGLB(path, name, db);
            else if (std::string(format) == "ng") stored = MeshFileLoaders::LoadNgMesh(path, name, db);
            else stored = MeshFileLoaders::LoadFBX(path, name, db);
            if (!stored) {
                fprintf(stderr, "%s did not import\n", path.c_str());
                return 1;
            }
            ours = std::min(ours, Seconds(start));
        }
        double assimp = -1.0;
        if (std::string(format) != "ng") {
            for (int run = 0; run < k_runs; ++run) {
                Platform::ChildProcess child;
                child.Run({"assimp", "info", path}, (work / "assimp.txt").string());
                const std::string text = ReadText(work / "assimp.txt");
                const size_t at = text.find("import took approx.");
                if (at == std::string::npos) break;
                const double seconds = std::stod(text.substr(at + std::string("import took approx.").size()));
                assimp = assimp < 0.0 ? seconds : std::min(assimp, seconds);
            }
        }
        if (assimp > 0.0)
            printf("import %s: %.4f s, assimp %.4f s, ratio %.2f\n", format, ours, assimp, ours / assimp);
        else
            printf("import %s: %.4f s (no assimp reference for this format)\n", format, ours);
    }

#ifdef QV_MAKESTEP
    const std::string step = (work / "sphere.step").string();
    Platform::ChildProcess writer;
    if (writer.Run({QV_MAKESTEP, "sphere", step}, (work / "sphere.txt").string()).exitCode != 0) {
        fprintf(stderr, "the STEP sphere was not written\n");
        return 1;
    }
    double ours = 1.0e9, occt = 1.0e9;
    long stepTriangles = 0;
    for (int run = 0; run < k_runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!MeshFileLoaders::LoadSTEP(step, "sphere", db)) {
            fprintf(stderr, "%s did not import\n", step.c_str());
            return 1;
        }
        ours = std::min(ours, Seconds(start));
        Platform::ChildProcess reference;
        reference.Run({QV_MAKESTEP, "read", step}, (work / "occt.txt").string());
        double seconds = 0.0;
        if (std::sscanf(ReadText(work / "occt.txt").c_str(), "%ld %lf", &stepTriangles, &seconds) == 2)
            occt = std::min(occt, seconds);
    }
    printf("import step (%ld triangles): %.4f s, OpenCASCADE alone %.4f s, ratio %.2f\n", stepTriangles, ours, occt,
           ours / occt);
#endif
    // Closed (its metadata written) before its folder goes.
    project.Close();
    std::error_code error;
    fs::remove_all(work, error);
    BenchConditions::Print(k_runs, "runs");
    return 0;
}
