// ms per GPU histogram pass over cached blocks (dispatch per block plus read-back) beside a
// plain CPU histogram of the same voxels in the same run (run under xvfb-run).
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "volume/octreedriver/analysispasses.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "voxels/raster.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
// The double-based duration keeps fractions of a millisecond.
double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Times one row: the same random voxels are counted by the GPU pass and by a plain loop, each
// averaged over `repeats`, and the two results are compared. It needs a current GL context, since
// it loads a program and creates textures.
void Figures(int side, int blockCount, int repeats) {
    std::unique_ptr<KZ::Shader> loaded = DenseVoxelRenderer::LoadComputeProgram("Histogram");
    if (!loaded || !loaded->IsLinked()) {
        std::fprintf(stderr, "Histogram program not available\n");
        return;
    }
    KZ::Shader& program = *loaded;
    // The fixed seed gives the same voxels on every run with the same sizes.
    std::mt19937 random(7);
    std::vector<Raster> rasters;
    std::vector<AnalysisPasses::Block> blocks;
    for (int b = 0; b < blockCount; ++b) {
        Raster raster = Raster::ConstructEmpty(Raster::R8, glm::ivec3(side));
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y) {
                unsigned char* line = raster.GetScanLinePtr(y, z);
                // The top byte of the 32-bit output gives a value from 0 to 255.
                for (int x = 0; x < side; ++x) line[x] = uint8_t(random() >> 24);
            }
        AnalysisPasses::Block block;
        block.texture.Create();
        block.texture.Upload(raster);
        blocks.push_back(block);
        // The raster is moved only after its upload, and is kept because the CPU pass reads the
        // same voxels.
        rasters.push_back(std::move(raster));
    }
    const AnalysisPasses::CommonUniforms neutral;
    std::vector<uint32_t> gpu;
    gpu = AnalysisPasses::RunHistogram(&program, blocks, glm::ivec3(side), neutral, 1, 256);  // warm-up
    auto start = Clock::now();
    for (int r = 0; r < repeats; ++r)
        gpu = AnalysisPasses::RunHistogram(&program, blocks, glm::ivec3(side), neutral, 1, 256);
    const double gpuMs = Ms(start) / repeats;

    std::vector<uint32_t> cpu;
    start = Clock::now();
    for (int r = 0; r < repeats; ++r) {
        // The buffer takes its size from the GPU result and is cleared for each repeat, inside the
        // timed span.
        cpu.assign(gpu.size(), 0u);
        for (int b = 0; b < blockCount; ++b)
            for (int z = 0; z < side; ++z)
                for (int y = 0; y < side; ++y) {
                    const unsigned char* line = rasters[size_t(b)].GetScanLinePtr(y, z);
                    // Each block owns 256 consecutive counters, so block 2 starts at 512.
                    uint32_t* counts = cpu.data() + size_t(b) * 256;
                    for (int x = 0; x < side; ++x) ++counts[line[x]];
                    // After all the bins comes one count of zero voxels per block. With 8 blocks
                    // the bins fill 0 to 2047 and these counts 2048 to 2055.
                    for (int x = 0; x < side; ++x) cpu[size_t(blockCount) * 256 + size_t(b)] += line[x] == 0 ? 1u : 0u;
                }
    }
    const double cpuMs = Ms(start) / repeats;
    // The comparison covers the bins and the zero counts, and must match exactly.
    const bool same = cpu == gpu;
    std::printf("%4d blocks of %3d^3 (%9zu voxels): GPU %8.3f ms/pass, CPU %8.3f ms, ratio %6.2f, counts %s\n",
                blockCount, side, size_t(blockCount) * size_t(side) * side * side, gpuMs, cpuMs, gpuMs / cpuMs,
                same ? "equal" : "DIFFER");
}

}  // namespace

// The small window serves to provide the GL context, which must be current before the first row is
// measured.
int main() {
    KZ::GLWindowSettings settings;
    settings.width = 64;
    settings.height = 64;
    auto window = KZ::GLWindow::Create(settings);
    if (!window) {
        std::fprintf(stderr, "No OpenGL context: run under xvfb-run\n");
        return 1;
    }
    window->MakeCurrent();
    std::printf("Histogram pass (256 bins, one channel, read-back included) vs CPU histogram of the same voxels\n");
    // The rows hold 262,144, then 2,097,152, then 16,777,216 voxels, with fewer repeats as the
    // work grows. A ratio below 1 means the GPU pass was faster.
    Figures(32, 8, 20);
    Figures(64, 8, 10);
    Figures(64, 64, 3);
    BenchConditions::Print(1, "timed pass per row");
    return 0;
}
