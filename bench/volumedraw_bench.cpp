// Median ms per frame of the volume draw (maximum intensity, 1280 x 720) for a 256^3 and a 512^3
// sphere phantom converted into projects, view-dependent and high quality, against the same
// phantom drawn in the same run by VTK's GPU volume ray-cast mapper
// (bench/volumedraw_reference.py, python3-vtk9) with the engine's own camera: the same view
// and projection (compared element by element), transfer-function range, sample spacing
// (half a voxel) and picture size. Equal framing is checked: the pixels each picture covers
// must agree within 5 %. Prints a per-stage breakdown of both. Run under xvfb-run;
// arguments: the sides to draw (default 256 512).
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

#include <unistd.h>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/ireader.h"
#include "foundation/voxels/octreedriver/volumesnapshot.h"
#include "kzframework/kzfbo/kzglwindow.h"
#include "kzframework/kzshader/kzshadermanager.h"
#include "projectfileio/projectio.h"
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

struct Reference {
    bool ran = false;
    double ms = 0.0, buildMs = 0.0, uploadMs = 0.0, readBackMs = 0.0;
    int covered = 0;
    double matrix[16] = {};
    bool haveMatrix = false;
};

Reference RunVtk(int side, int width, int height, int frames, const VolumeSnapshot& s) {
    Reference r;
    const glm::vec3 eye = glm::vec3(glm::inverse(s.view)[3]);
    const float a = s.projection[2][2], b = s.projection[3][2];
    const float nearPlane = b / (a - 1.0f), farPlane = b / (a + 1.0f);
    char command[1024];
    std::snprintf(command, sizeof(command),
                  "/usr/bin/python3 " QVISTOR_SOURCE_DIR "/bench/volumedraw_reference.py %d %d %d %d %.9g %.9g %.9g %.9g %.9g",
                  side, width, height, frames, eye.x, eye.y, eye.z, nearPlane, farPlane);
    if (FILE* pipe = popen(command, "r")) {
        char line[2048];
        while (fgets(line, sizeof(line), pipe)) {
            int sideRead = 0;
            if (sscanf(line, "vtk_ms_per_frame %d %lf", &sideRead, &r.ms) == 2) r.ran = true;
            sscanf(line, "vtk_covered %d", &r.covered);
            sscanf(line, "vtk_stages %lf %lf %*f %lf", &r.buildMs, &r.uploadMs, &r.readBackMs);
            if (std::strncmp(line, "vtk_matrix ", 11) == 0) {
                const char* p = line + 11;
                int read = 0;
                for (int i = 0; i < 16; ++i) {
                    char* end = nullptr;
                    r.matrix[i] = std::strtod(p, &end);
                    if (end == p) break;
                    p = end;
                    ++read;
                }
                r.haveMatrix = read == 16;
            }
        }
        pclose(pipe);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sides;
    for (int i = 1; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
    if (sides.empty()) sides = {256, 512};
    const int width = 1280, height = 720, frames = 7;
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
    for (int side : sides) {
        const std::string name = "phantom" + std::to_string(side);
        const auto convertStart = Clock::now();
        {
            ProjectIO::Project project = ProjectIO::CreateProject(folder, name);
            ConversionDriver conversion(false);
            conversion.SetInput(DataProvider(std::make_shared<SpherePhantom>(side)));
            conversion.SetOutput(project);
            conversion.Start();
            if (conversion.HasFailed()) {
                fprintf(stderr, "conversion failed: %s\n", conversion.GetFailure().c_str());
                return 1;
            }
        }
        const double convertMs = std::chrono::duration<double, std::milli>(Clock::now() - convertStart).count();
        VolumeSnapshot shots[2];
        for (int mode = 0; mode < 2; ++mode) {
            ProjectIO::Project project = ProjectIO::OpenProject(std::filesystem::path(folder) / name);
            VolumeSnapshotOptions options;
            options.width = width;
            options.height = height;
            options.render = "Maximum Intensity";
            options.highQuality = mode == 1;
            options.timedFrames = frames;
            options.timeLimitMs = 600000;
            std::string error;
            if (!RenderVolumeSnapshot(project, options, shots[mode], error)) {
                fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
        }
        const Reference vtk = RunVtk(side, width, height, frames, shots[1]);
        char row[512];
        if (!vtk.ran) {
            fprintf(stderr, "VTK reference unavailable (python3-vtk9: scripts/install-deps.sh)\n");
            fair = false;
        }
        // The camera: VTK's projection times view against ours, element by element.
        const glm::mat4 ours = shots[1].projection * shots[1].view;
        double matrixDiff = vtk.haveMatrix ? 0.0 : -1.0;
        for (int i = 0; i < 4 && vtk.haveMatrix; ++i)
            for (int j = 0; j < 4; ++j) matrixDiff = std::max(matrixDiff, std::fabs(double(ours[j][i]) - vtk.matrix[i * 4 + j]));
        const int coveredHigh = Covered(shots[1]), coveredView = Covered(shots[0]);
        const double framing = vtk.covered > 0 ? std::fabs(double(coveredHigh) / vtk.covered - 1.0) : 1.0;
        const bool equal = vtk.ran && framing <= 0.05 && matrixDiff >= 0.0 && matrixDiff < 1e-3;
        fair = fair && equal;
        printf("side %d: covered pixels ours %d (view-dependent %d), VTK %d (%.1f %% apart); camera matrices differ by "
               "at most %.2g: %s\n",
               side, coveredHigh, coveredView, vtk.covered, framing * 100.0, matrixDiff, equal ? "equal framing" : "FRAMING DIFFERS");
        for (int mode = 0; mode < 2; ++mode) {
            const double ours = Median(shots[mode].frameMs);
            std::snprintf(row, sizeof(row), "%4d  %-15s %10.1f  %8.1f  %6.2f", side, mode ? "high quality" : "view-dependent",
                          ours, vtk.ms, vtk.ran ? vtk.ms / ours : 0.0);
            table.push_back(row);
            const VolumeSnapshotStages& st = shots[mode].stages;
            std::snprintf(row, sizeof(row), "%4d  %-15s %9.1f %9.1f %7lld %6lld %8.2f %8.2f %8.2f %8.2f %7d", side,
                          mode ? "ours high" : "ours view", st.streamingMs, st.uploadMs, (long long)st.uploads,
                          (long long)st.repeatedUploads, st.depthMs, st.marchMs, st.compositeMs, st.readBackMs,
                          st.drawnBlocks);
            stages.push_back(row);
        }
        std::snprintf(row, sizeof(row), "%4d  %-15s %9.1f %9.1f %7s %6s %8s %8.2f %8s %8.2f %7s", side, "VTK", vtk.buildMs,
                      vtk.uploadMs, "-", "-", "-", vtk.ms, "-", vtk.readBackMs, "-");
        stages.push_back(row);
        printf("(side %d: conversion into a project %.0f ms)\n", side, convertMs);
        fflush(stdout);
    }
    printf("\nmedian ms per frame of %d\nside  mode            qvistor_ms  vtk_ms  ratio(vtk/qvistor)\n", frames);
    for (const std::string& row : table) printf("%s\n", row.c_str());
    printf("\nstages (ms): streaming = reading and uploading until the view is complete (VTK: the voxels into VTK);\n"
           "uploads = of it, range scans and texture uploads (VTK: the first render with its upload); per frame:\n"
           "depth conversion, ray march with per-block compositing (VTK: the whole frame), composite back; read-back\n");
    printf("side  engine          streaming   uploads   count repeat    depth    march composite read-back  blocks\n");
    for (const std::string& row : stages) printf("%s\n", row.c_str());
    std::filesystem::remove_all(folder);
    return fair ? 0 : 3;
}
