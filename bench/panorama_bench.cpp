// A 4096 x 2048 stereo-panorama eye built from six 1024 x 1024 cube faces: the sampling map's
// construction, the copy through it, and the panorama made again with the map kept (what
// the application does while the size stays), with the peak resident memory of each. Beside
// it, in the same run, FFmpeg's v360 filter converts the same six faces (a 6x1 strip, planar
// RGB so that no colour conversion is timed) to a 4096 x 2048 equirectangular picture with
// nearest-neighbour sampling, on one filter thread: one picture (its own tables built
// first) and thirty more (the cost of each further one).
// The GPU renders of the faces are not part of this: they are the scene's cost.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "application/frame/panoramamap.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int k_face = 1024;
constexpr int k_runs = 5;
// FFmpeg is timed for one picture and for one plus this many; the difference is their cost.
constexpr int k_furtherPictures = 30;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Resident memory from /proc/self/status, in MiB; the peak can be reset between phases.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return -1.0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Silent(const char*, va_list) {}

}  // namespace

int main() {
    LoggingFunc = Silent;
    std::array<Raster, 6> faces;
    for (int f = 0; f < 6; ++f) {
        faces[size_t(f)] = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(k_face, k_face, 1));
        for (int y = 0; y < k_face; ++y) {
            unsigned char* line = faces[size_t(f)].GetScanLinePtr(y, 0);
            for (int x = 0; x < k_face * 3; ++x) line[x] = static_cast<unsigned char>(x * 7 + y * 3 + f * 40);
        }
    }
    const double base = StatusMiB("VmRSS:");

    // First panorama of a size: the map, then the copy.
    double buildBest = 1e300, sampleBest = 1e300, firstPeak = 0.0;
    size_t mapBytes = 0;
    for (int run = 0; run < k_runs; ++run) {
        ResetPeak();
        const auto start = Clock::now();
        const PanoramaMap map(k_face, false);
        const double built = Seconds(start);
        Raster eye = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(map.GetWidth(), map.GetHeight(), 1));
        const auto copyStart = Clock::now();
        if (!map.Sample(faces, eye, 1)) {
            std::fprintf(stderr, "the panorama could not be sampled\n");
            return 1;
        }
        sampleBest = std::min(sampleBest, Seconds(copyStart));
        buildBest = std::min(buildBest, built);
        firstPeak = std::max(firstPeak, StatusMiB("VmHWM:") - base);
        mapBytes = map.GetByteSize();
    }
    // Further panoramas of that size: the kept map, the copy alone.
    const PanoramaMap kept(k_face, false);
    Raster eye = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(kept.GetWidth(), kept.GetHeight(), 1));
    ResetPeak();
    const double keptBase = StatusMiB("VmRSS:");
    double cachedBest = 1e300;
    for (int run = 0; run < k_runs; ++run) {
        const auto start = Clock::now();
        kept.Sample(faces, eye, 1);
        cachedBest = std::min(cachedBest, Seconds(start));
    }
    const double cachedPeak = StatusMiB("VmHWM:") - keptBase;

    std::printf("panorama 4096 x 2048 from six 1024 x 1024 faces (best of %d)\n", k_runs);
    std::printf("  map build            %8.1f ms  (map %.1f MiB; 24-byte entries would be %.1f MiB)\n", buildBest * 1e3,
                mapBytes / 1048576.0, 4096.0 * 2048.0 * 24.0 / 1048576.0);
    std::printf("  copy through the map %8.1f ms\n", sampleBest * 1e3);
    std::printf("  first panorama       %8.1f ms  peak +%.1f MiB over the faces\n", (buildBest + sampleBest) * 1e3,
                firstPeak);
    std::printf("  with the kept map    %8.1f ms  peak +%.1f MiB (map and eye already held)\n", cachedBest * 1e3,
                cachedPeak);

    // The reference: FFmpeg's v360 on the same faces.
    if (std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") != 0) {
        std::printf("reference: ffmpeg is not installed (scripts/install-deps.sh installs it); no ratio\n");
        return 0;
    }
    const char* home = std::getenv("QVISTOR_HOME");
    const std::filesystem::path dir =
        std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) / "panorama_bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path strip = dir / "cube.gbrp";
    {
        // Planar G, B, R planes of the 6144 x 1024 strip, faces in FFmpeg's order r l u d f b.
        constexpr int order[6] = {3, 1, 5, 0, 2, 4};
        std::vector<unsigned char> planes(size_t(6) * k_face * k_face * 3);
        const size_t plane = size_t(6) * k_face * k_face;
        for (int y = 0; y < k_face; ++y)
            for (int slot = 0; slot < 6; ++slot) {
                const unsigned char* line = faces[size_t(order[slot])].GetScanLinePtr(k_face - 1 - y, 0);
                for (int x = 0; x < k_face; ++x) {
                    const size_t at = size_t(y) * 6 * k_face + size_t(slot) * k_face + size_t(x);
                    planes[at] = line[x * 3 + 1];
                    planes[plane + at] = line[x * 3 + 2];
                    planes[2 * plane + at] = line[x * 3];
                }
            }
        std::ofstream(strip, std::ios::binary).write(reinterpret_cast<const char*>(planes.data()), std::streamsize(planes.size()));
    }
    auto ffmpeg = [&](int loops) {
        const std::string command = "ffmpeg -hide_banner -loglevel error -y -filter_threads 1 -stream_loop " +
                                    std::to_string(loops) + " -f rawvideo -pix_fmt gbrp -s 6144x1024 -i '" +
                                    strip.string() +
                                    "' -vf v360=input=c6x1:output=e:interp=near:w=4096:h=2048 -f null - 2>/dev/null";
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            if (std::system(command.c_str()) != 0) return -1.0;
            best = std::min(best, Seconds(start));
        }
        return best;
    };
    const double one = ffmpeg(0), more = ffmpeg(k_furtherPictures);
    std::filesystem::remove_all(dir);
    if (one < 0.0 || more < 0.0) {
        std::printf("reference: ffmpeg's v360 run failed; no ratio\n");
        return 0;
    }
    struct rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const double further = (more - one) / k_furtherPictures;
    std::printf("reference: ffmpeg v360 c6x1 -> equirect 4096 x 2048, nearest, one filter thread\n");
    std::printf("  one picture (process, tables and conversion) %8.1f ms  peak RSS %.1f MiB\n", one * 1e3,
                children.ru_maxrss / 1024.0);
    std::printf("  each further picture (of %d more)             %8.1f ms\n", k_furtherPictures, further * 1e3);
    std::printf("ratio (ours / ffmpeg): first panorama %.2f, further panoramas %.2f\n", (buildBest + sampleBest) / one,
                cachedBest / further);
    BenchConditions::Print(k_runs, "runs, the fastest taken");
    return 0;
}
