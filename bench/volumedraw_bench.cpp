// Ms per frame of the volume draw (maximum intensity, 1280 x 720) for a 256^3 and a 512^3
// sphere phantom (mostly empty blocks) and a dense 256^3 16-bit volume (soft blobs over
// noise: no block can be skipped) converted into projects, view-dependent and high quality,
// and on the dense volume the emission-absorption render as well (VTK compositing at the
// same opacity per unit length),
// against the same voxels drawn by VTK's GPU volume ray-cast mapper (bench/volumedraw_reference.py,
// python3-vtk9) with the engine's own camera: the same view and projection (compared element
// by element), transfer-function range, sample spacing (half a voxel) and picture size. The
// two take turns frame by frame in the same run (the reference runs as a second process that
// waits while ours draws), so that both see the same load; each pair gives a ratio, and the
// median ratio and its spread are reported with the load. Equal framing is checked: the
// pixels each picture covers must agree within 5 %. Prints a per-stage breakdown of both.
// Run under xvfb-run; arguments: phantom sides and "--dense SIDE" (default 256 512 --dense 256),
// "--frames N" (default 7).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "projectfileio/projectio.h"
#include "denseblobs.h"
#include "vtkreference.h"
#include "spherephantom.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Covered(const VolumeSnapshot& s) {
    int n = 0;
    for (size_t i = 0; i + 3 < s.rgba.size(); i += 4) n += std::max({s.rgba[i], s.rgba[i + 1], s.rgba[i + 2]}) > 2;
    return n;
}

// The emission-absorption render's default Density (extinction per unit of volume side).
constexpr double k_emissionDensity = 40.0;

double Load() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    // The inputs: sphere phantoms (mostly empty blocks, skipped) and dense volumes (noise
    // everywhere, soft blobs: no block can be skipped).
    struct Input {
        bool dense;
        int side;
    };
    std::vector<Input> inputs;
    int frames = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--dense") == 0 && i + 1 < argc)
            inputs.push_back({true, std::atoi(argv[++i])});
        else
            inputs.push_back({false, std::atoi(argv[i])});
    }
    if (inputs.empty()) inputs = {{false, 256}, {false, 512}, {true, 256}};
    const int width = 1280, height = 720;
    signal(SIGPIPE, SIG_IGN);
    KZ::GLWindowSettings settings;
    settings.width = width;
    settings.height = height;
    auto window = KZ::GLWindow::Create(settings);
    if (!window) {
        fprintf(stderr, "no OpenGL context: run under xvfb-run\n");
        return 1;
    }
    window->MakeCurrent();
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    const std::string folder = "/tmp/qvistor-volumedraw-bench-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    bool fair = true;
    std::vector<std::string> table, stages;
    for (const Input& input : inputs) {
        const int side = input.side;
        const std::string name = (input.dense ? "dense" : "phantom") + std::to_string(side);
        const std::string label = (input.dense ? "dense " : "phantom ") + std::to_string(side);
        // The reference reads the dense voxels from a raw file; it builds the phantom itself.
        const std::string raw = input.dense ? folder + "/" + name + ".raw" : std::string();
        if (input.dense && !DenseBlobs(side).WriteRaw(raw)) {
            fprintf(stderr, "could not write %s\n", raw.c_str());
            return 1;
        }
        const auto convertStart = Clock::now();
        {
            ProjectIO::Project project = ProjectIO::CreateProject(folder, name).ValueOr(ProjectIO::Project(nullptr));
            ConversionDriver conversion(false);
            if (input.dense)
                conversion.SetInput(DataProvider(std::make_shared<DenseBlobs>(side)));
            else
                conversion.SetInput(DataProvider(std::make_shared<SpherePhantom>(side)));
            conversion.SetOutput(project);
            (void)conversion.Start();
            if (!conversion.GetOutcome().IsOk()) {
                fprintf(stderr, "conversion failed: %s\n", conversion.GetOutcome().GetMessage().c_str());
                return 1;
            }
        }
        const double convertMs = std::chrono::duration<double, std::milli>(Clock::now() - convertStart).count();
        // Maximum intensity on every input; emission-absorption compositing on the dense ones,
        // where every sample goes through the palette and the opacity correction.
        struct RenderCase {
            const char* render;
            const char* shortName;
            double vtkDensity;  // 0: maximum intensity
        };
        std::vector<RenderCase> renders = {{"Maximum Intensity", "MIP", 0.0}};
        if (input.dense) renders.push_back({"Emission Absorption", "EA", k_emissionDensity});
        for (const RenderCase& rc : renders) {
            VtkReference vtk;
            VolumeSnapshot shots[2];
            std::vector<double> vtkMs[2];
            double load[2] = {0.0, 0.0};
            for (int mode = 0; mode < 2; ++mode) {
                ProjectIO::Project project;
                if (const KZ::Status opened = ProjectIO::OpenProject(std::filesystem::path(folder) / name, ProjectIO::OpenMode::ReadWrite, project); !opened.IsOk())
                    fprintf(stderr, "%s\n", opened.GetMessage().c_str());
                VolumeSnapshotOptions options;
                options.width = width;
                options.height = height;
                options.render = rc.render;
                options.highQuality = mode == 1;
                options.timedFrames = frames;
                options.timeLimitMs = 600000;
                // The reference starts (and uploads) before our first timed frame, never during one.
                options.beforeTimedFrames = [&](const glm::mat4& view, const glm::mat4& projection) {
                    if (mode == 0 && !vtk.Start(side, width, height, ReferenceCamera::FromMatrices(view, projection), raw,
                                                rc.vtkDensity))
                        fprintf(stderr, "VTK reference unavailable (python3-vtk9: scripts/install-deps.sh)\n");
                    load[mode] = Load();
                };
                options.afterTimedFrame = [&] {
                    const double ms = vtk.Frame();
                    if (ms >= 0.0) vtkMs[mode].push_back(ms);
                };
                std::string error;
                if (!RenderVolumeSnapshot(project, options, shots[mode], error)) {
                    fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
            }
            const bool ran = vtk.ran;
            vtk.Finish();
            if (!ran) fair = false;
            // The camera: VTK's projection times view against ours, element by element.
            const glm::mat4 ours = shots[1].projection * shots[1].view;
            double matrixDiff = vtk.haveMatrix ? 0.0 : -1.0;
            for (int i = 0; i < 4 && vtk.haveMatrix; ++i)
                for (int j = 0; j < 4; ++j) matrixDiff = std::max(matrixDiff, std::fabs(double(ours[j][i]) - vtk.matrix[i * 4 + j]));
            const int coveredHigh = Covered(shots[1]), coveredView = Covered(shots[0]);
            const auto apart = [&](int covered) { return vtk.covered > 0 ? std::fabs(double(covered) / vtk.covered - 1.0) : 1.0; };
            const bool equal = ran && apart(coveredHigh) <= 0.05 && apart(coveredView) <= 0.05 && matrixDiff >= 0.0 &&
                               matrixDiff < 1e-3;
            fair = fair && equal;
            printf("%s %s: covered pixels ours %d (view-dependent %d), VTK %d (%.1f %% apart); camera matrices differ by "
                   "at most %.2g: %s\n",
                   label.c_str(), rc.shortName, coveredHigh, coveredView, vtk.covered, apart(coveredHigh) * 100.0, matrixDiff,
                   equal ? "equal framing" : "FRAMING DIFFERS");
            std::vector<double> allVtk;
            char row[512];
            for (int mode = 0; mode < 2; ++mode) {
                const std::vector<double>& mine = shots[mode].frameMs;
                std::vector<double> ratios;
                for (size_t i = 0; i < mine.size() && i < vtkMs[mode].size(); ++i)
                    if (mine[i] > 0.0) ratios.push_back(vtkMs[mode][i] / mine[i]);
                allVtk.insert(allVtk.end(), vtkMs[mode].begin(), vtkMs[mode].end());
                const double low = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
                const double high = ratios.empty() ? 0.0 : *std::max_element(ratios.begin(), ratios.end());
                std::snprintf(row, sizeof(row), "%-12s %-15s %10.1f  %8.1f  %6.2f  %6.2f-%-6.2f %5.1f", label.c_str(),
                              (std::string(rc.shortName) + (mode ? " high quality" : " by view")).c_str(), Median(mine), Median(vtkMs[mode]), Median(ratios), low,
                              high, load[mode]);
                table.push_back(row);
                std::string pairs = "      pairs (ours/VTK ms):";
                for (size_t i = 0; i < mine.size() && i < vtkMs[mode].size(); ++i) {
                    char pair[64];
                    std::snprintf(pair, sizeof(pair), " %.0f/%.0f", mine[i], vtkMs[mode][i]);
                    pairs += pair;
                }
                table.push_back(pairs);
                const VolumeSnapshotStages& st = shots[mode].stages;
                std::snprintf(row, sizeof(row), "%-12s %-15s %9.1f %9.1f %7lld %6lld %5lld %8.2f %8.2f %8.2f %8.2f %7d",
                              label.c_str(),
                              (std::string("ours ") + rc.shortName + (mode ? " high" : " view")).c_str(), st.streamingMs, st.uploadMs, (long long)st.uploads,
                              (long long)st.repeatedUploads, (long long)st.timedUploads, st.depthMs, st.marchMs,
                              st.compositeMs, st.readBackMs, st.drawnBlocks);
                stages.push_back(row);
            }
            std::snprintf(row, sizeof(row), "%-12s %-15s %9.1f %9.1f %7s %6s %5s %8s %8.2f %8s %8.2f %7s", label.c_str(),
                          (std::string("VTK ") + rc.shortName).c_str(), vtk.buildMs, vtk.uploadMs, "-", "-", "-", "-", Median(allVtk), "-", vtk.readBackMs, "-");
            stages.push_back(row);
        }
        printf("(%s: conversion into a project %.0f ms)\n", label.c_str(), convertMs);
        fflush(stdout);
    }
    printf("\n%d frames each, ours and VTK's in turn; ratio = VTK ms / ours of each pair (median, min-max); load = "
           "1-minute load average when the frames began\n",
           frames);
    printf("input        mode            qvistor_ms    vtk_ms   ratio  spread        load\n");
    for (const std::string& row : table) printf("%s\n", row.c_str());
    printf("\nstages (ms): streaming = reading and uploading until the view is complete (VTK: the voxels into VTK);\n"
           "uploads = of it, range scans and texture uploads (VTK: the first render with its upload); timed = uploads\n"
           "during the timed frames; per frame: depth conversion, ray march with per-block compositing (VTK: the whole\n"
           "frame), composite back; read-back\n");
    printf("input        engine          streaming   uploads   count repeat timed    depth    march composite read-back  blocks\n");
    for (const std::string& row : stages) printf("%s\n", row.c_str());
    std::filesystem::remove_all(folder);
    return fair ? 0 : 3;
}
