// Supervoxels of one block against scikit-image's slic on the same block and foreground, in the
// same run: time (median and spread of repeats), segments, and boundary recall against the
// block's known regions (bench/supervoxels_reference.py). The block is the project block size
// the region menu resamples to (64 x 64 x 64 here): 27 boxes of different brightness with
// noise, the foreground a ball. Needs python3-skimage (scripts/bench-deps.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "voxels/imageprocessing/supervoxels/supervoxels.h"
#include "benchconditions.h"

namespace {

// Shared by the in-process runs and the Python command line, so both sides get the same segment
// count, compactness and number of repeats.
constexpr int k_side = 64;
constexpr int k_segments = 100;
constexpr float k_compactness = 0.1f;
constexpr int k_repeats = 5;

// Writes k_side bytes per row with x fastest, then y, then z. Going through the row pointer leaves
// out any padding between rows, so each file is exactly 64 * 64 * 64 = 262,144 bytes with no
// header.
void Write(const std::string& path, const Raster& r) {
    std::ofstream out(path, std::ios::binary);
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            out.write(reinterpret_cast<const char*>(r.GetScanLinePtr(y, z)), k_side);
}

}  // namespace

int main() {
    Raster image = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    Raster foreground = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    Raster truth = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k_side));
    // The fixed seed repeats the same noise on every run, so timings from separate runs describe
    // the same block.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    // Rounded up to 22 so that x / box stays within 0 to 2: with 64 / 3 = 21, voxel 63 would fall
    // into a fourth box. The last box on each axis is 20 voxels wide.
    const int box = (k_side + 2) / 3;
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                const int region = (z / box) * 9 + (y / box) * 3 + x / box;
                // 97 shares no factor with 200, so the 27 regions get distinct levels from 30 to
                // 229. Neighbours in x differ strongly: regions 0, 1 and 2 get 30, 127 and 224.
                const float level = 30.0f + float((region * 97) % 200);
                // Noise can push a level outside 0 to 255, and converting such a float to uint8_t
                // is undefined, hence the clamp first.
                image.GetScanLinePtr(y, z)[x] = uint8_t(std::clamp(level + noise(random), 0.0f, 255.0f));
                // Stored from 1 to 27, which keeps 0 out of the known regions.
                truth.GetScanLinePtr(y, z)[x] = uint8_t(region + 1);
                const int dx = x - k_side / 2, dy = y - k_side / 2, dz = z - k_side / 2;
                foreground.GetScanLinePtr(y, z)[x] = dx * dx + dy * dy + dz * dz <= 30 * 30 ? 1 : 0;
            }
    std::vector<double> ms;
    Raster labels;
    SupervoxelStats stats;
    for (int i = 0; i < k_repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Each repeat overwrites labels and stats, so the last run supplies the segments reported
        // and the labels written out.
        labels = Slic3D(image, foreground, 1, glm::vec3(1.0f), k_compactness, k_segments, &stats);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorting puts the median of the five at index 2 and the fastest and slowest at the ends.
    std::sort(ms.begin(), ms.end());
    printf("ours Slic3D: median %.2f ms, spread %.2f-%.2f ms, %d segments, %d iterations (%d^3 block, %d wanted)\n",
           ms[ms.size() / 2], ms.front(), ms.back(), stats.segments, stats.iterations, k_side, k_segments);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qvistor_supervoxels_bench";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the sizes are on disk before
    // the script starts.
    std::ofstream(folder / "size.txt") << k_side << " " << k_side << " " << k_side << "\n";
    Write((folder / "image.raw").string(), image);
    Write((folder / "foreground.raw").string(), foreground);
    Write((folder / "truth.raw").string(), truth);
    Write((folder / "ours.raw").string(), labels);
    // The child process shares stdout; without the flush, buffered output sent to a pipe could
    // appear after the script's.
    fflush(stdout);
    const std::string command = "/usr/bin/python3 '" + std::string(QVISTOR_SOURCE_DIR) +
                                "/bench/supervoxels_reference.py' '" + folder.string() + "' " +
                                std::to_string(k_segments) + " " + std::to_string(k_compactness) + " " +
                                std::to_string(k_repeats);
    const int status = std::system(command.c_str());
    // std::system has waited for the script to finish, so its input files can go now.
    std::filesystem::remove_all(folder);
    BenchConditions::Print(k_repeats, "repeats");
    return status == 0 ? 0 : 1;
}
