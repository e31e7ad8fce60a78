// Blocks per second streamed from projects opened in place, each beside an in-run
// reference over the same bytes:
//   - an Imaris file opened with OpenProject, every block of its tree, against h5py reading
//     the same boxes at the same levels (Debian's python3-h5py, scripts/bench-deps.sh);
//   - a MouseLight tile set opened from its description, every tile, against reading the
//     same tile files, each read whole with one read call into a buffer of its own.
//
//   inplace_bench [edge]   (default 256: a 256^3 16-bit Imaris volume, 3 levels, 64^3 blocks;
//                           MouseLight tiles of edge/4 per axis, 2 levels, 73 tiles)
//
// Files are written first, so every side reads from the page cache. Every figure is the
// best of three runs, each keeping what it read (a fresh project has an empty block cache);
// the opening itself is timed apart.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/voxels/imarisfixture.h"
#include "voxels/hdf5reader.h"
#include "projectfileio/projectimplimaris.h"
#include "projectfileio/projectimplmouselight.h"
#include "projectfileio/projectio.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Asks for every block, waits for the reads, and checks that each arrived.
bool StreamAll(ProjectIO::Project& p, int blocks) {
    for (int b = 0; b < blocks; ++b) p.GetBlock(0, b, true);
    p.Wait();
    for (int b = 0; b < blocks; ++b)
        if (!p.GetBlock(0, b, false).Valid()) return false;
    return true;
}

// Bytes read into `buffer` (sized to the file) with as few read calls as the kernel allows.
uint64_t ReadWhole(const fs::path& file, std::vector<char>& buffer) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    const int edge = argc > 1 ? atoi(argv[1]) : 256;
    if (edge < 32 || edge % 16 != 0) {
        fprintf(stderr, "edge must be a multiple of 16, at least 32\n");
        return 2;
    }
    const fs::path folder = fs::temp_directory_path() / ("qvistor-inplacebench-" + std::to_string(getpid()));
    fs::create_directories(folder / "home");
    const char* home = std::getenv("QVISTOR_HOME");
    if (!home || !*home) setenv("QVISTOR_HOME", (folder / "home").c_str(), 1);
    int status = 0;

    // ---- Imaris ------------------------------------------------------------------------
    QvTest::ImarisFixture fixture;
    fixture.size = glm::ivec3(edge);
    fixture.levels = 3;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.chunk = 32;
    fixture.histogramTop = -1;
    fixture.extMax = glm::vec3(float(edge));
    const fs::path ims = folder / "bench.ims";
    fixture.Write(ims.string());

    auto start = Clock::now();
    ProjectIO::Project imaris;
    if (const KZ::Status opened = ProjectIO::OpenProject(ims, ProjectIO::OpenMode::ReadWrite, imaris); !opened.IsOk())
        fprintf(stderr, "%s\n", opened.GetMessage().c_str());
    const double imarisOpen = Seconds(start);
    if (imaris.IsEmpty()) return 1;
    auto& impl = dynamic_cast<ProjectIO::ProjectImplImaris&>(*imaris.GetImpl());
    const int imarisBlocks = impl.GetBlocksPerFrame();
    const glm::ivec3 block = imaris.GetBlockSize();
    const int K = imaris.GetTreeK();
    // The same boxes for h5py: level, then offset, clipped to the level's stored size.
    const fs::path boxes = folder / "boxes.txt";
    {
        std::ofstream list(boxes);
        for (int b = 0; b < imarisBlocks; ++b) {
            const glm::ivec4 p = impl.GetBlockPosition(b);
            const glm::ivec3 o = glm::ivec3(p) * block;
            list << imaris.GetPyramidHeight() - p.w << " " << o.x << " " << o.y << " " << o.z << "\n";
        }
    }
    imaris = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    // Best of three fresh opens, each with an empty block cache.
    bool imarisOk = true;
    double imarisStream = 1e9;
    for (int run = 0; run < 3; ++run) {
        ProjectIO::Project p;
        if (const KZ::Status opened = ProjectIO::OpenProject(ims, ProjectIO::OpenMode::ReadWrite, p); !opened.IsOk())
            fprintf(stderr, "%s\n", opened.GetMessage().c_str());
        start = Clock::now();
        imarisOk = StreamAll(p, imarisBlocks) && imarisOk;
        imarisStream = std::min(imarisStream, Seconds(start));
    }
    // The reader alone over the same boxes: what the project layer adds on top of it.
    double direct = 0.0;
    {
        DataProvider reader = OpenHDF5(ims.string()).ValueOr({});
        std::ifstream list(boxes);
        std::vector<glm::ivec4> all;
        for (glm::ivec4 b; list >> b.w >> b.x >> b.y >> b.z;) all.push_back(b);
        // Kept, as the project's cache keeps them; best of three like the project.
        direct = 1e9;
        for (int run = 0; run < 3; ++run) {
            std::vector<Raster> kept;
            start = Clock::now();
            for (const glm::ivec4& b : all) kept.push_back(reader.ReadBlockAtResolution(glm::ivec3(b), block, 0, b.w));
            direct = std::min(direct, Seconds(start));
        }
    }

    const std::string script =
        "import h5py, time, sys\n"
        "boxes = [tuple(map(int, l.split())) for l in open(sys.argv[2])]\n"
        "bx, by, bz = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])\n"
        "best = 1e9\n"
        "for run in range(3):\n"
        "    with h5py.File(sys.argv[1], 'r') as f:\n"
        "        t = time.perf_counter()\n"
        "        kept = []\n"
        "        for l, x, y, z in boxes:\n"
        "            d = f['DataSet/ResolutionLevel %d/TimePoint 0/Channel 0/Data' % l]\n"
        "            kept.append(d[z:z + bz, y:y + by, x:x + bx])\n"
        "        best = min(best, time.perf_counter() - t)\n"
        "print(best, sum(a.size for a in kept))\n";
    const fs::path scriptPath = folder / "h5pyblocks.py";
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 '" + scriptPath.string() + "' '" + ims.string() + "' '" +
                                boxes.string() + "' " + std::to_string(block.x) + " " + std::to_string(block.y) + " " +
                                std::to_string(block.z) + " 2>/dev/null";
    double reference = 0.0;
    unsigned long long voxels = 0;
    FILE* pipe = popen(command.c_str(), "r");
    const bool haveReference = pipe && fscanf(pipe, "%lf %llu", &reference, &voxels) == 2;
    if (pipe) pclose(pipe);

    printf("Imaris in place: %d^3 16-bit voxels, 3 levels, %d blocks of %d x %d x %d (K %d); open %.1f ms\n", edge,
           imarisBlocks, block.x, block.y, block.z, K, imarisOpen * 1000.0);
    printf("  OpenProject + GetBlock (serial queue): %9.1f blocks/s%s\n", imarisBlocks / imarisStream,
           imarisOk ? "" : "  (SOME BLOCKS MISSING)");
    printf("  HDF5Reader alone, same boxes, kept:    %9.1f blocks/s\n", imarisBlocks / direct);
    if (haveReference) {
        printf("  h5py, same boxes (reference):          %9.1f blocks/s\n", imarisBlocks / reference);
        printf("  ratio project/h5py: %.2f\n", reference / imarisStream);
    } else {
        printf("  h5py reference not run (install python3-h5py: scripts/bench-deps.sh)\n");
    }
    if (!imarisOk) status = 1;

    // ---- MouseLight ----------------------------------------------------------------------
    const int tileEdge = edge / 4;
    const glm::ivec3 tileSize(tileEdge);
    const fs::path tiles = folder / "tiles";
    std::vector<fs::path> tileFiles;
    for (int path = 0; path < 73; ++path) {
        const std::string sub = ProjectIO::ProjectImplMouselight::TileFolder(path);
        const fs::path dir = sub.empty() ? tiles : tiles / sub;
        fs::create_directories(dir);
        Raster tile = Raster::ConstructEmpty(Raster::R16, tileSize);
        // Noise, so that the files hold the whole tile and are not shrunk by compression.
        uint32_t state = 2463534242u + uint32_t(path);
        for (size_t i = 0; i < tile.GetDataSize(); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            tile.GetBuffer().get()[i] = static_cast<unsigned char>(state);
        }
        tileFiles.push_back(dir / "default.raw");
        if (!tile.Export(tileFiles.back().string())) return 1;
    }
    std::ofstream(tiles / "bench.json") << R"({"voxelsize_used_um": [1, 1, 1], "origin_um": [0, 0, 0],
        "swc_offset_um": [0, 0, 0], "levels": 2, "block_filename": "default.raw"})";

    start = Clock::now();
    ProjectIO::Project mouselight;
    if (const KZ::Status opened = ProjectIO::OpenProject(tiles / "bench.json", ProjectIO::OpenMode::ReadWrite, mouselight); !opened.IsOk())
        fprintf(stderr, "%s\n", opened.GetMessage().c_str());
    const double mouselightOpen = Seconds(start);
    if (mouselight.IsEmpty()) return 1;
    mouselight = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    bool mouselightOk = true;
    double mouselightStream = 1e9;
    for (int run = 0; run < 3; ++run) {
        ProjectIO::Project p;
        if (const KZ::Status opened = ProjectIO::OpenProject(tiles / "bench.json", ProjectIO::OpenMode::ReadWrite, p); !opened.IsOk())
            fprintf(stderr, "%s\n", opened.GetMessage().c_str());
        start = Clock::now();
        mouselightOk = StreamAll(p, 73) && mouselightOk;
        mouselightStream = std::min(mouselightStream, Seconds(start));
    }

    // Each tile into a buffer of its own, kept like the project's cache keeps its blocks. The
    // buffers are allocated and touched before the clock starts, so the reference times the
    // reads alone (fresh pages cost more than the reads on some kernels).
    double plain = 1e9;
    uint64_t bytes = 0;
    std::vector<std::vector<char>> kept;
    for (const fs::path& file : tileFiles) kept.emplace_back(size_t(fs::file_size(file)), char(1));
    for (int run = 0; run < 3; ++run) {
        bytes = 0;
        start = Clock::now();
        for (size_t i = 0; i < tileFiles.size(); ++i) bytes += ReadWhole(tileFiles[i], kept[i]);
        plain = std::min(plain, Seconds(start));
    }

    printf("MouseLight in place: 73 tiles of %d^3 16-bit voxels, 2 levels; open %.1f ms\n", tileEdge,
           mouselightOpen * 1000.0);
    printf("  OpenProject + GetBlock (task manager): %9.1f blocks/s%s\n", 73 / mouselightStream,
           mouselightOk ? "" : "  (SOME BLOCKS MISSING)");
    printf("  whole-file read(2), 1 thread (reference): %6.1f blocks/s (%.1f MB)\n", 73 / plain, bytes / 1e6);
    printf("  ratio project/plain reads: %.2f\n", plain / mouselightStream);
    if (!mouselightOk) status = 1;

    fs::remove_all(folder);
    BenchConditions::Print(3, "runs, the fastest taken");
    return status;
}
