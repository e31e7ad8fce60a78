// Converting a generated 16-bit TIFF series into a project, against the floor of reading the
// same files and LZ4-compressing their voxels once on one thread.
//
//   conversion_bench [width height depth]   (default 1024 1024 128)
//
// Both runs read the files from the page cache (they were just written). The conversion
// also builds the coarser level, writes the container and its index, and finishes the
// metadata; the floor does none of that, so the ratio says how well the conversion spreads
// its extra work over the cores.
//
// On machines where a page fault is dear (virtual machines), fresh block buffers cost more
// than the work done on them; running with
//   GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.arena_max=1:glibc.malloc.trim_threshold=1073741824
// keeps freed buffers for reuse and shows how much of the time that is.
#include <lz4.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/qvistor/samplegenerator.h"
#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/directorydescription.h"
#include "foundation/voxels/tiffreader.h"
#include "projectfileio/projectio.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The peak resident set since the last ResetPeakRss, in MiB.
double PeakRssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    glm::ivec3 size(1024, 1024, 128);
    if (argc == 4) size = glm::ivec3(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    const char* home = std::getenv("QVISTOR_HOME");
    const std::filesystem::path root =
        std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) / "conversion_bench";
    std::filesystem::remove_all(root);
    const std::string series = (root / "series").string();
    if (!QvApp::GenerateSampleSeries(series, size)) return 1;

    DirectoryDescription description;
    description.InspectByReferenceFile((std::filesystem::path(series) / "sample_0000.tif").string());
    const std::vector<std::string> files = description.GetFileList();
    const double sourceMB = double(size.x) * size.y * size.z * 2 / 1e6;
    printf("source: %zu files, %d x %d x %d 16-bit voxels, %.0f MB; %u hardware threads\n", files.size(), size.x,
           size.y, size.z, sourceMB, std::thread::hardware_concurrency());

    // The conversion, as the create-project command runs it.
    ResetPeakRss();
    auto start = Clock::now();
    DataProvider provider = OpenTIFFs(files, false);
    bool failed = false;
    ConversionDriver::StageTimes stages;
    double converted = 0.0;
    {
        ProjectIO::Project project = ProjectIO::CreateProject(root, "bench");
        ConversionDriver driver;
        driver.SetInput(provider);
        driver.SetOutput(project);
        driver.Start();
        converted = Seconds(start);
        failed = driver.HasFailed();
        stages = driver.GetStageTimes();
        if (failed) fprintf(stderr, "conversion failed: %s\n", driver.GetFailure().c_str());
    }
    provider = DataProvider();
    const double conversion = Seconds(start);
    const double peak = PeakRssMiB();
    if (failed) return 1;

    // The floor: read every plane and compress it once, on one thread.
    start = Clock::now();
    DataProvider floorSource = OpenTIFFs(files, false);
    std::vector<char> compressed(LZ4_compressBound(size.x * size.y * 2));
    uint64_t compressedBytes = 0;
    for (int z = 0; z < size.z; ++z) {
        const Raster plane = floorSource.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
        compressedBytes += uint64_t(LZ4_compress_default(reinterpret_cast<const char*>(plane.GetBuffer().get()),
                                                         compressed.data(), int(plane.GetDataSize()),
                                                         int(compressed.size())));
    }
    const double floor = Seconds(start);

    printf("conversion: %.2f s, %.0f MB/s of source, peak RSS %.0f MiB\n", conversion, sourceMB / conversion, peak);
    printf("  stages: leaves %.2f s, coarser levels %.2f s, finishing %.2f s, closing the project %.2f s\n",
           stages.m_leaves, stages.m_levels, stages.m_finish, conversion - converted);
    printf("floor (read + LZ4 once, one thread): %.2f s, %.0f MB/s (LZ4 ratio %.2f)\n", floor, sourceMB / floor,
           double(compressedBytes) / (sourceMB * 1e6));
    printf("ratio conversion/floor speed: %.2fx\n", floor / conversion);
    std::filesystem::remove_all(root);
    return 0;
}
