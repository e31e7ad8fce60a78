// The whole `qvistor render-project` process on a 256^3 project (start, open, stream, draw
// one 1280 x 720 maximum intensity picture, write the PNG, exit) against a fresh Python
// process that reads the same voxels from a raw file into VTK, draws one frame with the GPU
// ray-cast mapper from render-project's default view and writes the PNG
// (bench/renderproject_reference.py, python3-vtk9). Median of three runs each, same run.
// Run under xvfb-run; argument: the side (default 256).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "projectfileio/projectio.h"
#include "spherephantom.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time of one shell command, -1 when it fails.
double Run(const std::string& command) {
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return status == 0 ? ms : -1.0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 256;
    const int width = 1280, height = 720, runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string folder = "/tmp/qvistor-renderproject-bench-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/home");
    {
        ProjectIO::Project project = ProjectIO::CreateProject(folder, "phantom").ValueOr(ProjectIO::Project(nullptr));
        ConversionDriver conversion(false);
        conversion.SetInput(DataProvider(std::make_shared<SpherePhantom>(side)));
        conversion.SetOutput(project);
        (void)conversion.Start();
        if (!conversion.GetOutcome().IsOk()) {
            std::fprintf(stderr, "renderproject_bench: conversion failed: %s\n", conversion.GetOutcome().GetMessage().c_str());
            return 1;
        }
    }
    {
        std::ofstream raw(folder + "/phantom.raw", std::ios::binary);
        std::vector<char> row(static_cast<size_t>(side), 0);
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) row[size_t(x)] = char(SpherePhantomValue(side, x, y, z));
                raw.write(row.data(), std::streamsize(row.size()));
            }
    }
    // render-project's default view: 30 degrees around, 20 above, the bounding sphere fitted.
    const float radius = std::sqrt(3.0f) * 0.5f;
    const float distance = radius / std::sin(glm::radians(20.0f)) * 1.05f;
    const glm::vec3 eye = distance * glm::vec3(std::cos(glm::radians(20.0f)) * std::cos(glm::radians(30.0f)),
                                               std::cos(glm::radians(20.0f)) * std::sin(glm::radians(30.0f)),
                                               std::sin(glm::radians(20.0f)));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string ours = "cd " QVISTOR_BUILD_DIR " && QVISTOR_HOME=" + folder +
                             "/home QVISTOR_UPDATE_ADDRESS=http://127.0.0.1:9 QVISTOR_USAGE_ADDRESS=http://127.0.0.1:9 " +
                             QVISTOR_APP_PATH " render-project " + folder + "/phantom " + folder +
                             "/ours.png --size " + size + " --render 'Maximum Intensity' >/dev/null 2>&1";
    char reference[1024];
    std::snprintf(reference, sizeof(reference),
                  "/usr/bin/python3 " QVISTOR_SOURCE_DIR "/bench/renderproject_reference.py %s/phantom.raw %d %d %d %s/vtk.png "
                  "%.6f %.6f %.6f >/dev/null 2>&1",
                  folder.c_str(), side, width, height, folder.c_str(), eye.x, eye.y, eye.z);
    std::vector<double> oursMs, vtkMs;
    for (int i = 0; i < runs; ++i) {
        oursMs.push_back(Run(ours));
        vtkMs.push_back(Run(reference));
    }
    const bool ok = *std::min_element(oursMs.begin(), oursMs.end()) > 0.0 &&
                    *std::min_element(vtkMs.begin(), vtkMs.end()) > 0.0 && std::filesystem::exists(folder + "/ours.png") &&
                    std::filesystem::exists(folder + "/vtk.png");
    // QVISTOR_BENCH_KEEP keeps the project and pictures for a closer look.
    if (std::getenv("QVISTOR_BENCH_KEEP") == nullptr)
        std::filesystem::remove_all(folder);
    else
        std::printf("kept %s\n", folder.c_str());
    if (!ok) {
        std::fprintf(stderr, "renderproject_bench: a run failed (render-project or the VTK reference: python3-vtk9)\n");
        return 1;
    }
    const double a = Median(oursMs), b = Median(vtkMs);
    std::printf("%d^3 voxels, one %d x %d maximum intensity picture written as PNG, median of %d processes\n", side, width,
                height, runs);
    std::printf("%-28s %12s %12s %20s\n", "", "qvistor_ms", "vtk_ms", "ratio(vtk/qvistor)");
    std::printf("%-28s %12.0f %12.0f %20.2f\n", "whole process", a, b, b / a);
    // Each pair ran back to back: their ratios show the spread on a busy machine.
    std::printf("runs (qvistor/vtk ms, ratio):");
    for (int i = 0; i < runs; ++i)
        std::printf(" %.0f/%.0f %.2f", oursMs[size_t(i)], vtkMs[size_t(i)], vtkMs[size_t(i)] / oursMs[size_t(i)]);
    std::printf("\n");
    BenchConditions::PrintLoad();
    return 0;
}
