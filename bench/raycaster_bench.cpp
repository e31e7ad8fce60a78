// The ray caster's surface analysis on a 256 x 256 ray grid: the 23 x 23 median filter of
// the entry and exit surfaces, and the classification of the voxels between them (store
// reads stand in for an in-memory volume), against scipy.ndimage.median_filter of the same
// surfaces in the same run (bench/raycaster_reference.py; python3-scipy from
// scripts/bench-deps.sh). The files for the reference go under the temporary folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include "platform/childprocess.h"
#include "raycaster/raycaster.h"
#include "raycaster/raymedianfilter.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int k_grid = 256;
constexpr int k_samples = 64;
constexpr int k_runs = 3;
// The volume: the box is 320 voxels across (0.8 rays per voxel gives 256 rays) and 32 deep;
// the slab fills samples 16 to 47 of the 64 along each ray, with one voxel in four empty.
const glm::ivec3 k_volume(320, 320, 32);

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Returns the fastest of k_runs calls, the one least disturbed by the machine. The work is
// repeated as it stands, so it must restore its own input each time.
double Best(const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < k_runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

class VolumeHost : public EmptyRayCasterHost {
public:
    // When false, GetVolume refuses while a project still counts as open: the surfaces are
    // analysed and the voxels left out, which gives the time to subtract.
    bool withVolume = true;
    Raster raster;
    bool HasCurrentProject() override { return true; }
    bool GetVolume(RayCasterVolume& volume) override {
        if (!withVolume) return false;
        volume.stackSize = glm::vec3(k_volume);
        volume.dataType = Raster::R8;
        return true;
    }
    Raster ReadRegion(int, const glm::ivec3& origin, const glm::ivec3& size) override { return raster.Crop(origin, size); }
};

// Raw floats in the machine's byte order with no header, so the reader needs the grid size as an
// argument. The stream closes on return, before the reference starts.
void WriteFloats(const fs::path& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

}  // namespace

int main() {
    // Median filter: two noisy tilted surfaces.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    // Stored row by row; x holds the entry surface and y the exit. Without the noise, x rises from
    // 0.5 to 0.755 along the columns and y from -0.5 to -0.245 down the rows.
    std::vector<glm::vec3> surfaces(size_t(k_grid) * k_grid);
    for (int r = 0; r < k_grid; ++r)
        for (int c = 0; c < k_grid; ++c)
            surfaces[size_t(r) * k_grid + c] =
                glm::vec3(0.5f + 0.001f * float(c) + noise(random), -0.5f + 0.001f * float(r) + noise(random), 0.0f);
    std::vector<glm::vec3> filtered;
    const double median = Best([&] {
        // The filter works in place, so each run starts from a fresh copy; otherwise the second
        // would filter an already smoothed surface. The copy is part of the time.
        filtered = surfaces;
        RayMedian::FilterSurfaces(filtered, k_grid);
    });

    // Classification: the same grid cast through a porous slab.
    VolumeHost host;
    host.raster = Raster::ConstructEmpty(Raster::R8, k_volume);
    // Planes 8 to 23 of 32 are samples 16 to 47 of 64, two samples to a voxel. In row y = 0 of
    // plane 8 the zeros fall at x = 0, 4, 8 and so on; each row has 80 in 320, exactly the
    // expected 0.250.
    for (int z = 8; z < 24; ++z)
        for (int y = 0; y < k_volume.y; ++y)
            for (int x = 0; x < k_volume.x; ++x) host.raster.GetScanLinePtr(y, z)[x] = (x + 3 * y + 7 * z) % 4 ? 200 : 0;
    std::vector<float> profile(k_samples, 0.0f);
    // 150 is the slab's mean: three voxels of 200 to one of 0.
    for (int k = 16; k < 48; ++k) profile[size_t(k)] = 150.0f;
    const std::vector<std::vector<float>> sums(size_t(k_grid) * k_grid, profile);
    const std::vector<std::vector<float>> counts(sums.size(), std::vector<float>(k_samples, 1.0f));
    // The columns are half extents: box x runs along volume x, box y through the depth and box z
    // along -y. The corner (1, 1, 1) lands on (160, -160, 16), a corner of the volume centred on
    // the origin.
    glm::mat4 box(0.0f);
    box[0] = {160, 0, 0, 0};
    box[1] = {0, 0, 16, 0};
    box[2] = {0, -160, 0, 0};
    box[3] = {0, 0, 0, 1};
    RayCaster caster;
    caster.SetHost(&host);
    auto analyse = [&] {
        // The analysis may enlarge the box it keeps, so the box is set again before each run.
        caster.SetBox(box);
        caster.SetRayResults(sums, {}, counts);
        caster.FindSurfaces();
    };
    host.withVolume = false;
    const double surfacesOnly = Best(analyse);
    host.withVolume = true;
    const double whole = Best(analyse);
    // Noise can make the difference negative, hence the floor at zero. With 60 ms for the whole
    // and 45 without the voxels, 15 ms remain for 3.28 M voxels, about 218 M a second.
    const double classification = std::max(whole - surfacesOnly, 0.0);
    const double voxels = double(k_volume.x) * k_volume.y * k_volume.z;

    std::printf("ray caster surface analysis, %dx%d rays (best of %d)\n", k_grid, k_grid, k_runs);
    std::printf("  median filter 23x23, both surfaces:          %8.1f ms\n", median * 1e3);
    std::printf("  analysis without the voxels (median, meshes, thickness): %8.1f ms\n", surfacesOnly * 1e3);
    std::printf("  voxel classification (%.1f M voxels):        %8.1f ms  %6.1f M voxels/s  (porosity %.3f, "
                "expected 0.250)\n",
                voxels / 1e6, classification * 1e3, voxels / std::max(classification, 1e-9) / 1e6, caster.GetPorosity());
    std::fflush(stdout);

    const fs::path root = fs::temp_directory_path() / ("raycaster_bench_" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::vector<float> entry, exit, ours;
    for (const glm::vec3& s : surfaces) entry.push_back(s.x), exit.push_back(s.y);
    for (const glm::vec3& s : filtered) ours.push_back(s.x);
    for (const glm::vec3& s : filtered) ours.push_back(s.y);
    WriteFloats(root / "entry.raw", entry);
    WriteFloats(root / "exit.raw", exit);
    WriteFloats(root / "ours.raw", ours);
    Platform::ChildProcess python;
    const std::string script = fs::path(QVISTOR_SOURCE_DIR) / "bench" / "raycaster_reference.py";
    const Platform::ChildProcessResult r =
        python.Run({"/usr/bin/python3", script, (root / "entry.raw").string(), (root / "exit.raw").string(),
                    (root / "ours.raw").string(), std::to_string(k_grid), std::to_string(k_runs)},
                   (root / "reference.txt").string());
    std::ifstream reference(root / "reference.txt");
    std::string line;
    double scipy = 0.0;
    while (std::getline(reference, line)) {
        // The number starts after the 8 characters of the prefix: seconds=0.412 gives 0.412.
        // Without such a line, or without the file, scipy stays 0 and the branch below reports
        // that the reference did not run.
        if (line.rfind("seconds=", 0) == 0) scipy = std::atof(line.c_str() + 8);
        else std::printf("  reference, %s\n", line.c_str());
    }
    if (scipy > 0.0)
        std::printf("  ratio median filter engine / scipy: %.2f\n", median / scipy);
    else
        std::printf("  reference not run: %s (scripts/bench-deps.sh)\n", r.error.c_str());
    fs::remove_all(root);
    BenchConditions::Print(k_runs, "runs, the fastest taken");
    BenchConditions::PrintReferenceDiffers(
        "scipy filters every ray, the border ones too (reflected edges); the engine only those at least 11 rays "
        "from every edge");
    return 0;
}
