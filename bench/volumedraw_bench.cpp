// ms per frame of the volume draw (maximum intensity, full 1280 x 720 viewport) for a 256^3
// and a 512^3 sphere phantom converted into projects, with the same phantom drawn in the
// same run by VTK's GPU volume ray-cast mapper (bench/volumedraw_reference.py, installed by
// scripts/bench-deps.sh) as the reference. Run under xvfb-run; arguments: the sides to draw
// (default 256 512).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/ireader.h"
#include "foundation/voxels/octreedriver/volumesnapshot.h"
#include "kzframework/kzfbo/kzglwindow.h"
#include "kzframework/kzshader/kzshadermanager.h"
#include "projectfileio/projectio.h"

namespace {

using Clock = std::chrono::steady_clock;

// The spheres of the volume-draw tests, scaled from a 64-voxel side.
class Phantom : public IReader {
public:
    explicit Phantom(int side) : m_side(side) {}
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::SingleChannel),
                                          size);
        const float f = float(m_side) / 64.0f;
        const glm::vec4 spheres[2] = {{20 * f, 32 * f, 32 * f, 11 * f}, {46 * f, 30 * f, 34 * f, 8 * f}};
        const uint8_t values[2] = {200, 100};
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                unsigned char* line = r.GetScanLinePtr(y, z);
                for (int x = 0; x < size.x; ++x) {
                    const glm::vec3 p = glm::vec3(offset + glm::ivec3(x, y, z)) + 0.5f;
                    uint8_t v = 0;
                    for (int s = 0; s < 2; ++s)
                        if (glm::length(p - glm::vec3(spheres[s])) <= spheres[s].w) v = std::max(v, values[s]);
                    line[x] = v;
                }
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(m_side); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    int m_side;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sides;
    for (int i = 1; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
    if (sides.empty()) sides = {256, 512};
    const int width = 1280, height = 720, frames = 5;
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
    const std::string folder = "/tmp/qvistor-volumedraw-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    printf("side  qvistor_ms_per_frame  vtk_ms_per_frame  ratio(vtk/qvistor)\n");
    for (int side : sides) {
        const std::string name = "phantom" + std::to_string(side);
        {
            ProjectIO::Project project = ProjectIO::CreateProject(folder, name);
            ConversionDriver conversion(false);
            conversion.SetInput(DataProvider(std::make_shared<Phantom>(side)));
            conversion.SetOutput(project);
            conversion.Start();
            if (conversion.HasFailed()) {
                fprintf(stderr, "conversion failed: %s\n", conversion.GetFailure().c_str());
                return 1;
            }
        }
        ProjectIO::Project project = ProjectIO::OpenProject(std::filesystem::path(folder) / name);
        VolumeSnapshotOptions options;
        options.width = width;
        options.height = height;
        options.render = "Maximum Intensity";
        options.highQuality = true;  // every finest block: the whole volume at full resolution
        options.timedFrames = frames;
        options.timeLimitMs = 600000;
        VolumeSnapshot snapshot;
        std::string error;
        if (!RenderVolumeSnapshot(project, options, snapshot, error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        double vtk = -1.0;
        const std::string command = "/usr/bin/python3 " QVISTOR_SOURCE_DIR "/bench/volumedraw_reference.py " + std::to_string(side) +
                                    " " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames);
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[256];
            while (fgets(line, sizeof(line), pipe)) {
                int s = 0;
                double ms = 0.0;
                if (sscanf(line, "vtk_ms_per_frame %d %lf", &s, &ms) == 2) vtk = ms;
            }
            pclose(pipe);
        }
        if (vtk > 0.0)
            printf("%4d  %20.1f  %16.1f  %.2f\n", side, snapshot.msPerFrame, vtk, vtk / snapshot.msPerFrame);
        else
            printf("%4d  %20.1f  %16s  (VTK reference unavailable: run scripts/bench-deps.sh)\n", side, snapshot.msPerFrame,
                   "-");
        fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
