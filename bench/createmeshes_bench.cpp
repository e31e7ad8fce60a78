// From a dense mask to saved meshes, as `create-meshes` does it, beside VTK doing the same work in
// the same run (bench/createmeshes_reference.py, python3-vtk9 from scripts/bench-deps.sh).
//
// Masks (bench/densemasks.h): "blobs" (400 rough balls, about 7 % inside) and "sponge" (a fine
// gyroid with voxel noise, about half inside), 256^3 by default. Each is converted into a project
// of 8-bit samples (the conversion's own blocks), then meshed by the mesh manager on its workers
// (the CPU mask: no GL here) and the new mesh saved into the project's database: "surface" is from
// the creation's start until the mesh is in the set, "save" until its records are written into
// the project's database (the zip of the database that a project's close writes is not in it).
// Reference: vtkFlyingEdges3D on the same mask padded with outside voxels on every side,
// vtkPolyDataNormals (point normals, as ours) and vtkXMLPolyDataWriter with zlib, and with LZ4
// (the codec of our records), on as many threads as our workers. Runs alternate ours, VTK, ours ...
// The triangle and vertex counts of both are printed and compared.
//
// createmeshes_bench [--size N] [--runs N] [--only blobs|sponge] [--no-reference] [--keep DIR]:
// --keep leaves the projects in DIR (for timing `qvistor create-meshes` on them) and runs nothing
// else.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "taskmanager/taskmanager.h"
#include "voxels/ireader.h"
#include "kzframework/kzassert.h"
#include "platform/childprocess.h"
#include "kzframework/kzresult.h"
#include "projectfileio/projectio.h"
#include "alternatingruns.h"
#include "benchconditions.h"
#include "densemasks.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Quiet(const char*, va_list) {}

// The mask as a volume source for the conversion.
class MaskReader : public IReader {
public:
    explicit MaskReader(const Raster& mask) : m_mask(mask) {}
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster out = Raster::ConstructEmpty(Raster::R8, size);
        const glm::ivec3 low = glm::clamp(offset, glm::ivec3(0), m_mask.GetSize());
        const glm::ivec3 high = glm::clamp(offset + size, glm::ivec3(0), m_mask.GetSize());
        if (glm::all(glm::lessThan(low, high))) out.Place(m_mask.Crop(low, high - low), low - offset);
        return out;
    }
    glm::ivec3 GetSize() const override { return m_mask.GetSize(); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    const Raster& m_mask;
};

bool MakeProject(const Raster& mask, const fs::path& folder, const std::string& name) {
    KZ::Result<ProjectIO::Project> created = ProjectIO::CreateProject(folder.string(), name);
    if (!created) {
        std::fprintf(stderr, "createmeshes_bench: the %s project could not be made: %s\n", name.c_str(),
                     KZ::UserMessage(created.GetStatus()).c_str());
        return false;
    }
    ProjectIO::Project project = std::move(created).Value();
    ConversionDriver conversion(false);
    conversion.SetInput(DataProvider(std::make_shared<MaskReader>(mask)));
    conversion.SetOutput(project);
    if (const KZ::Status converted = conversion.Start(); !converted.IsOk()) {
        std::fprintf(stderr, "createmeshes_bench: the %s project could not be made: %s\n", name.c_str(),
                     KZ::UserMessage(converted).c_str());
        return false;
    }
    return true;
}

struct Ours {
    double surface = 0.0, save = 0.0;
    long triangles = 0, vertices = 0;
    bool ok = false;
};

// One creation by intensity (every voxel of value 1 or more inside) and its save.
Ours RunOurs(ProjectIO::Project& project) {
    Ours figures;
    MeshManager manager;
    manager.LoadTagOpacities(project.GetDBAccessor());
    manager.SetTagSource(MeshManager::TagSource::IntensityLevels);
    manager.SetSegmentation(false);
    manager.SetSimplify(false);
    auto set = std::make_shared<MeshSet>();
    const auto start = std::chrono::steady_clock::now();
    if (!manager.CreateMeshes(set, project, nullptr, {1}, 0) || !manager.WaitForCreation(600000)) return figures;
    figures.surface = Seconds(start);
    const auto saving = std::chrono::steady_clock::now();
    manager.QueueMeshSetTask(set);
    manager.WaitForTasks();
    figures.save = Seconds(saving);
    const auto sizes = project.GetMeshNamesAndSizes(project.GetCurrentExperiment());
    for (const std::string& name : manager.GetLastCreatedNames()) {
        const auto found = sizes.find(name);
        if (found == sizes.end()) return figures;
        figures.vertices += found->second.first;
        figures.triangles += found->second.second;
        manager.DeleteMeshRecords(name);
    }
    figures.ok = !manager.GetLastCreatedNames().empty();
    return figures;
}

struct Reference {
    double surface = 0.0, zlib = 0.0, lz4 = 0.0;
    long triangles = 0, vertices = 0;
    bool ok = false;
};

Reference RunVtk(int side, int threads, const fs::path& raw, const fs::path& work) {
    Reference r;
    const fs::path out = work / "reference.txt";
    Platform::ChildProcess python;
    const std::string script = fs::path(QVISTOR_SOURCE_DIR) / "bench" / "createmeshes_reference.py";
    const Platform::ChildProcessResult ran = python.Run(
        {"/usr/bin/python3", script, std::to_string(side), std::to_string(threads), raw.string(), work.string()},
        out.string());
    std::ifstream in(out);
    std::string word;
    in >> word >> r.surface >> r.zlib >> r.lz4 >> r.triangles >> r.vertices;
    r.ok = ran.started && ran.exitCode == 0 && word == "vtk" && bool(in);
    return r;
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    int side = 256, runs = 5;
    std::string only, keep;
    bool reference = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) side = std::stoi(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (arg == "--no-reference") reference = false;
        else {
            std::fprintf(stderr,
                         "usage: createmeshes_bench [--size N] [--runs N] [--only blobs|sponge] [--no-reference] "
                         "[--keep DIR]\n");
            return 2;
        }
    }
    LoggingFunc = Quiet;
    ConfigManager::SetBoolVariable("mcHighestRes", true);
    ConfigManager::SetBoolVariable("mcConnectedComponents", false);
    ConfigManager::SetBoolVariable("mcSimpl", false);
    ConfigManager::SetBoolVariable("positiveMask", false);
    const fs::path work =
        keep.empty() ? fs::temp_directory_path() / ("createmeshes_bench_" + std::to_string(::getpid())) : fs::path(keep);
    fs::create_directories(work);
    const int threads = TaskManager::UsableCoreCount();
    std::printf("mask to saved meshes, %d^3, %d alternating runs, %d threads each; %s\n", side, runs, threads,
                BenchConditions::LoadText().c_str());
    std::printf("ours: mesh manager creation by intensity (CPU mask) + records written into the project's LevelDB;\n"
                "VTK: flying edges + point normals + one .vtp file written (zlib, then LZ4)\n");

    struct Kind {
        const char* name;
        Raster (*make)(int);
    };
    int status = 0;
    for (const Kind& kind : {Kind{"blobs", DenseMasks::MakeBlobs}, Kind{"sponge", DenseMasks::MakeSponge}}) {
        if (!only.empty() && only != kind.name) continue;
        const Raster mask = kind.make(side);
        const fs::path raw = work / (std::string(kind.name) + ".raw");
        if (!MakeProject(mask, work, kind.name)) return 1;
        if (!keep.empty()) {
            std::printf("%s: %.1f %% inside, project %s\n", kind.name, 100.0 * DenseMasks::InsideFraction(mask),
                        (work / kind.name).string().c_str());
            continue;
        }
        if (reference && !DenseMasks::WriteRaw(mask, raw)) return 1;
        ProjectIO::Project project;
        if (const KZ::Status opened = ProjectIO::OpenProject(work / kind.name / (std::string(kind.name) + ".qvg"),
                                                             ProjectIO::OpenMode::ReadWrite, project);
            !opened.IsOk()) {
            std::fprintf(stderr, "createmeshes_bench: %s\n", KZ::UserMessage(opened).c_str());
            return 1;
        }
        std::vector<double> surface, save, total, vtkSurface, vtkZlib, vtkLz4;
        Ours last;
        Reference lastVtk;
        for (int run = 0; run < runs; ++run) {
            last = RunOurs(project);
            if (!last.ok) {
                std::fprintf(stderr, "createmeshes_bench: the %s creation failed\n", kind.name);
                return 1;
            }
            surface.push_back(last.surface);
            save.push_back(last.save);
            total.push_back(last.surface + last.save);
            if (!reference) continue;
            lastVtk = RunVtk(side, threads, raw, work);
            if (!lastVtk.ok) {
                std::printf("  reference not run (scripts/bench-deps.sh installs python3-vtk9)\n");
                reference = false;
                continue;
            }
            vtkSurface.push_back(lastVtk.surface);
            vtkZlib.push_back(lastVtk.surface + lastVtk.zlib);
            vtkLz4.push_back(lastVtk.surface + lastVtk.lz4);
        }
        const RunFigures ours = SummariseRuns(total);
        std::printf("%s (%.1f %% inside): %ld triangles, %ld vertices; peak memory %ld MB so far\n", kind.name,
                    100.0 * DenseMasks::InsideFraction(mask), last.triangles, last.vertices, PeakMegabytes());
        std::printf("  ours surface %s\n", DescribeRuns(SummariseRuns(surface), 1e3, "ms").c_str());
        std::printf("  ours save    %s\n", DescribeRuns(SummariseRuns(save), 1e3, "ms").c_str());
        std::printf("  ours total   %s\n", DescribeRuns(ours, 1e3, "ms").c_str());
        if (reference && !vtkSurface.empty()) {
            const RunFigures zlib = SummariseRuns(vtkZlib), lz4 = SummariseRuns(vtkLz4);
            std::printf("  VTK surface + normals %s\n", DescribeRuns(SummariseRuns(vtkSurface), 1e3, "ms").c_str());
            std::printf("  VTK + zlib XML write  %s\n", DescribeRuns(zlib, 1e3, "ms").c_str());
            std::printf("  VTK + LZ4 XML write   %s\n", DescribeRuns(lz4, 1e3, "ms").c_str());
            std::printf("  VTK %ld triangles, %ld vertices: %s\n", lastVtk.triangles, lastVtk.vertices,
                        lastVtk.triangles == last.triangles && lastVtk.vertices == last.vertices ? "counts equal"
                                                                                                : "COUNTS DIFFER");
            std::printf("  VTK/ours: %.2f with zlib, %.2f with LZ4 (medians)\n", zlib.median / ours.median,
                        lz4.median / ours.median);
            if (lastVtk.triangles != last.triangles || lastVtk.vertices != last.vertices) status = 1;
        }
        project.Close();
    }
    std::printf("%s\n", BenchConditions::LoadText().c_str());
    if (keep.empty()) {
        std::error_code error;
        fs::remove_all(work, error);
    }
    return status;
}
