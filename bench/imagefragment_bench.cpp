// Voxels per second of placing an image fragment into an open project (the leaves it
// touches read, patched and written back, their parents rebuilt, everything on disk when it
// returns), shifted by whole voxels and turned by a quarter, against a plain copy of the
// same voxels in the same run. The project is made under $QVISTOR_HOME (or the temporary
// folder) and deleted afterwards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "kzframework/kzassert.h"
#include "projectfileio/projectio.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const glm::ivec3 k_project(512, 512, 64);
const glm::ivec3 k_fragment(256, 256, 32);
constexpr int k_runs = 3;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Integer division makes steps 8 voxels wide in x, 16 in y and 4 in z, and the last term adds 0 to
// 6 of fine variation. The result is at most 4095 + 6 = 4101, so the cast to 16 bits loses
// nothing. At the origin, seed 0 gives 0 and seed 99 gives 99 / 8 * 37 = 444, so the fragment
// differs from the volume it lands in.
uint16_t Value(int x, int y, int z, int seed) { return uint16_t(((x + seed) / 8 + y / 16 + z / 4) * 37 % 4096 + (x * y) % 7); }

// A smooth 16-bit volume, any box of it on request.
class Volume : public IReader {
public:
    // Computed from absolute coordinates with no stored state, so neighbouring or overlapping
    // boxes agree on the voxels they share, in whatever order they are asked for.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(Raster::R16, size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                auto* line = reinterpret_cast<uint16_t*>(r.GetScanLinePtr(y, z));
                for (int x = 0; x < size.x; ++x) line[x] = Value(offset.x + x, offset.y + y, offset.z + z, 0);
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return k_project; }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }
};

void Silent(const char*, va_list) {}

// The best of k_runs timings of `work`.
double Best(const std::function<void()>& work) {
    // Larger than any real timing, so the first run replaces it.
    double best = 1e300;
    for (int i = 0; i < k_runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

}  // namespace

int main() {
    LoggingFunc = Silent;  // insertion logs one line per touched leaf
    const char* home = std::getenv("QVISTOR_HOME");
    const fs::path root = fs::path(home && *home ? home : fs::temp_directory_path().string()) / "imagefragment_bench";
    // Clears what an earlier run that stopped early may have left behind.
    fs::remove_all(root);
    fs::create_directories(root);
    // The overwrite flag matters when the variable is set but empty: with 0, setenv would keep the
    // empty value.
    if (!home || !*home) setenv("QVISTOR_HOME", root.c_str(), 1);

    {
        // This scope ends the driver and the creating handle before the project is opened again
        // for the insertions.
        ProjectIO::Project project = ProjectIO::CreateProject(root, "bench").ValueOr(ProjectIO::Project(nullptr));
        ConversionDriver driver;
        // An upper limit of 262144 voxels, as many as 64 x 64 x 64; the block size in use is read
        // back from the project below.
        driver.SetMaxBlockVoxels(uint64_t(1) << 18);
        driver.SetInput(DataProvider(std::make_shared<Volume>()));
        driver.SetOutput(project);
        (void)driver.Start();
        if (!driver.GetOutcome().IsOk()) {
            fprintf(stderr, "conversion failed: %s\n", driver.GetOutcome().GetMessage().c_str());
            return 1;
        }
    }
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject(root / "bench", ProjectIO::OpenMode::ReadWrite, project); !opened.IsOk())
        fprintf(stderr, "%s\n", opened.GetMessage().c_str());
    if (project.IsEmpty()) return 1;
    const glm::ivec3 b = project.GetBlockSize();

    Raster fragment = Raster::ConstructEmpty(Raster::R16, k_fragment);
    for (int z = 0; z < k_fragment.z; ++z)
        for (int y = 0; y < k_fragment.y; ++y) {
            auto* line = reinterpret_cast<uint16_t*>(fragment.GetScanLinePtr(y, z));
            for (int x = 0; x < k_fragment.x; ++x) line[x] = Value(x, y, z, 99);
        }
    // The first factor is converted so that the product is taken in double: 2097152 voxels,
    // printed as 2.1 Mvoxels.
    const double voxels = double(k_fragment.x) * k_fragment.y * k_fragment.z;
    printf("project %d x %d x %d 16-bit, blocks %d x %d x %d, pyramid height %d; fragment %d x %d x %d (%.1f Mvoxels); "
           "%u hardware threads\n",
           k_project.x, k_project.y, k_project.z, b.x, b.y, b.z, project.GetPyramidHeight(), k_fragment.x, k_fragment.y,
           k_fragment.z, voxels / 1e6, std::thread::hardware_concurrency());

    bool failed = false;
    // The returned closure copies the transform, because the parameter is gone by the time Best
    // calls it; the project, the fragment and the flag outlive it and are held by reference.
    auto insert = [&](const glm::mat4& transform) {
        return [&, transform] {
            ConversionDriver driver;
            driver.SetOutput(project);
            (void)driver.AddImageFragment(fragment, transform, 0);
            // Stays true once set, so one failed run out of several is still reported after the
            // timings.
            failed = failed || !driver.GetOutcome().IsOk();
        };
    };
    // The shifted fragment covers x 100 to 356, y 50 to 306 and z 10 to 42, wholly inside the
    // project.
    const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(100, 50, 10));
    // The rotation applies first, then the translation: (x, y) goes to (400 - y, 60 + x). The
    // fragment then covers x 144 to 400 and y 60 to 316, still inside the project.
    const glm::mat4 turn = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(400, 60, 10)), glm::radians(90.0f),
                                       glm::vec3(0, 0, 1));
    const double shifted = Best(insert(shift));
    const double turned = Best(insert(turn));
    if (failed) {
        fprintf(stderr, "an insertion failed\n");
        return 1;
    }

    // The reference: the same voxels copied once into a buffer of their own.
    std::vector<unsigned char> target(fragment.GetDataSize());
    const double copied = Best([&] {
        std::memcpy(target.data(), fragment.GetBuffer().get(), target.size());
        // Keep the copy from being optimised away.
        if (target[target.size() / 2] == 0xff && target[0] == 0xfe) printf(" ");
    });

    const double copyRate = voxels / copied;
    printf("plain copy (memcpy, one thread): %.4f s, %.0f Mvoxels/s\n", copied, copyRate / 1e6);
    printf("insertion, whole-voxel shift: %.3f s, %.1f Mvoxels/s, %.4f of the copy rate\n", shifted,
           voxels / shifted / 1e6, voxels / shifted / copyRate);
    printf("insertion, quarter turn:      %.3f s, %.1f Mvoxels/s, %.4f of the copy rate\n", turned,
           voxels / turned / 1e6, voxels / turned / copyRate);
    // Lets go of the project handle before its files are deleted.
    project = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    fs::remove_all(root);
    BenchConditions::Print(k_runs, "runs, the fastest taken");
    return 0;
}
