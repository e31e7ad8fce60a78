// Converting a generated 16-bit TIFF series into a project, against three in-run references:
// the floor of reading the same files and LZ4-compressing their voxels once on one thread,
// a plain single-threaded Python converter (bench/reference_converter.py), and the disk's
// own time to store as many bytes as the project holds, durably (direct writes of 4 MiB
// and one sync, as the command must before it publishes the project).
//
//   conversion_bench [width height depth [runs [other-qvistor]]]   (default 1024 1024 128, 5 runs)
//
// Every run reads the files from the page cache (they were just written). The whole command
// is the host program's create-project, run as a child process: its wall, user and system
// seconds and its peak resident set come from the kernel. The command and the Python
// reference take turns, run after run (with `other-qvistor`, an earlier build of the host
// program takes its turn too, for a before and after measured side by side), so that a
// change in the machine's load falls on all of them alike. The conversion alone is then run
// in this process on 1, 2, 4 and 8 cores (the process's CPU affinity, which the conversion
// follows). Each figure is the median of its runs with the fastest and slowest; the machine
// may be shared, so the ratios measured in the same run are what to compare.
#include <lz4.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "alternatingruns.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/samplegenerator.h"
#include "benchconditions.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/directorydescription.h"
#include "voxels/tiffreader.h"
#include "projectfileio/projectio.h"
#include "taskmanager/taskmanager.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct ChildRun {
    bool ok = false;
    double wall = 0.0;
    double user = 0.0;
    double system = 0.0;
    double peakMiB = 0.0;
};

// Runs a program with its output sent to /dev/null; times and resources from wait4.
ChildRun RunChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = Seconds(start);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
    run.system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

uint64_t FolderBytes(const std::filesystem::path& folder) {
    uint64_t bytes = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) bytes += it->file_size(error);
    return bytes;
}

// Seconds to store `bytes` in a new file under `folder` so that they are on the disk: direct
// writes of 4 MiB from one thread, then a sync. Negative when the disk refused.
double DurableWrite(const std::filesystem::path& folder, uint64_t bytes) {
    constexpr size_t k_chunk = size_t(4) << 20;
    void* buffer = nullptr;
    if (posix_memalign(&buffer, 4096, k_chunk) != 0) return -1.0;
    // Bytes like a compressed project's: not all zero, so no layer below can skip them.
    for (size_t i = 0; i < k_chunk; ++i) static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>(i * 131 + i / 4096);
    const std::filesystem::path file = folder / "durable.bin";
    const auto start = Clock::now();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_DIRECT, 0644);
    bool ok = fd >= 0;
    for (uint64_t at = 0; ok && at < bytes; at += k_chunk) ok = ::pwrite(fd, buffer, k_chunk, off_t(at)) == ssize_t(k_chunk);
    ok = ok && ::fdatasync(fd) == 0;
    const double seconds = Seconds(start);
    if (fd >= 0) ::close(fd);
    std::free(buffer);
    std::filesystem::remove(file);
    return ok ? seconds : -1.0;
}

// The first `count` cores of the affinity the process started with.
bool SetCores(int count) {
    static cpu_set_t all;
    static const bool known = sched_getaffinity(0, sizeof(all), &all) == 0;
    if (!known) return false;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    return taken == count && sched_setaffinity(0, sizeof(chosen), &chosen) == 0;
}

// The conversion alone, in this process, on the cores the affinity allows.
double ConvertInProcess(const std::vector<std::string>& files, const std::filesystem::path& root, bool& failed,
                        ConversionDriver::StageTimes& stages) {
    const auto start = Clock::now();
    DataProvider provider = OpenTIFFs(files, false).ValueOr({});
    {
        ProjectIO::Project project = ProjectIO::CreateProject(root, "bench").ValueOr(ProjectIO::Project(nullptr));
        ConversionDriver driver;
        driver.SetInput(provider);
        driver.SetOutput(project);
        (void)driver.Start();
        failed = !driver.GetOutcome().IsOk();
        stages = driver.GetStageTimes();
        if (failed) fprintf(stderr, "conversion failed: %s\n", driver.GetOutcome().GetMessage().c_str());
    }
    provider = DataProvider();
    const double seconds = Seconds(start);
    std::filesystem::remove_all(root / "bench");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    glm::ivec3 size(1024, 1024, 128);
    if (argc >= 4) size = glm::ivec3(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    const int repeats = argc >= 5 ? std::max(1, std::atoi(argv[4])) : 5;
    const std::string other = argc >= 6 ? argv[5] : "";
    const char* home = std::getenv("QVISTOR_HOME");
    const std::filesystem::path root =
        std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) / "conversion_bench";
    std::filesystem::remove_all(root);
    // The command adds its project to the volume library, which it reads and writes whole: it
    // runs with a home folder of its own (an empty library), so that its time does not depend
    // on what this machine's library holds.
    setenv("QVISTOR_HOME", (root / "home").c_str(), 1);
    const std::string series = (root / "series").string();
    if (const KZ::Status written = QvApp::GenerateSampleSeries(series, size); !written.IsOk())
        return QvApp::CommandFailed(written);

    DirectoryDescription description;
    description.InspectByReferenceFile((std::filesystem::path(series) / "sample_0000.tif").string());
    const std::vector<std::string> files = description.GetFileList();
    const double sourceMB = double(size.x) * size.y * size.z * 2 / 1e6;
    printf("source: %zu files, %d x %d x %d 16-bit voxels, %.0f MB; %d usable cores; %d runs of each\n",
           files.size(), size.x, size.y, size.z, sourceMB, TaskManager::UsableCoreCount(), repeats);
    BenchConditions::PrintLoad();

    // The floor: read every plane and compress it once, on one thread.
    std::vector<double> floors;
    uint64_t compressedBytes = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        DataProvider floorSource = OpenTIFFs(files, false).ValueOr({});
        std::vector<char> compressed(LZ4_compressBound(size.x * size.y * 2));
        compressedBytes = 0;
        for (int z = 0; z < size.z; ++z) {
            const Raster plane = floorSource.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
            compressedBytes += uint64_t(LZ4_compress_default(reinterpret_cast<const char*>(plane.GetBuffer().get()),
                                                             compressed.data(), int(plane.GetDataSize()),
                                                             int(compressed.size())));
        }
        floors.push_back(Seconds(start));
    }
    const RunFigures floor = SummariseRuns(floors);
    printf("floor (read + LZ4 once, one thread): %s, %.0f MB/s (LZ4 ratio %.2f)\n", DescribeRuns(floor).c_str(),
           sourceMB / floor.median, double(compressedBytes) / (sourceMB * 1e6));

    // The whole command as a user runs it, the Python reference and, when given, another build
    // of the command, in turn. The Python reference needs its Debian packages
    // (scripts/bench-deps.sh); without them it is left out after its first try.
    struct Side {
        std::string name;
        std::vector<std::string> command;
        std::filesystem::path output;
        std::vector<ChildRun> runs;
        bool failed = false;
    };
    std::vector<Side> sides;
    sides.push_back({"qvistor create-project", {QVISTOR_APP_PATH, "create-project", files.front(), (root / "out").string(), "p"},
                     root / "out", {}, false});
    std::vector<std::string> python = {"/usr/bin/python3", QVISTOR_SOURCE_DIR "/bench/reference_converter.py",
                                       (root / "zarr").string()};
    python.insert(python.end(), files.begin(), files.end());
    sides.push_back({"Python reference (tifffile, numpy, zarr LZ4; one thread)", python, root / "zarr", {}, false});
    if (!other.empty())
        sides.push_back({"other build (" + other + ")", {other, "create-project", files.front(), (root / "other").string(), "p"},
                         root / "other", {}, false});
    uint64_t projectBytes = 0;
    for (int r = 0; r < repeats; ++r)
        for (Side& side : sides) {
            if (side.failed) continue;
            std::filesystem::remove_all(side.output);
            const ChildRun run = RunChild(side.command);
            if (!run.ok) {
                side.failed = true;
                continue;
            }
            side.runs.push_back(run);
            if (&side == &sides.front()) projectBytes = FolderBytes(side.output);
            std::filesystem::remove_all(side.output);
        }
    if (sides.front().failed) {
        fprintf(stderr, "the create-project command failed\n");
        return 1;
    }
    BenchConditions::PrintLoad();
    BenchConditions::PrintReferenceDiffers(
        "the Python reference writes one zarr file per chunk and leaves them in the page cache; the command "
        "syncs its project to the disk before it publishes it (the durable write below is the disk's share), "
        "and adds it to a volume library of its own (empty at the start)");
    std::vector<RunFigures> walls;
    for (const Side& side : sides) {
        std::vector<double> wall, user, system, peak;
        for (const ChildRun& run : side.runs) {
            wall.push_back(run.wall);
            user.push_back(run.user);
            system.push_back(run.system);
            peak.push_back(run.peakMiB);
        }
        walls.push_back(SummariseRuns(wall));
        if (side.failed && side.runs.empty()) {
            printf("%s: not run (for the Python reference, install its packages with scripts/bench-deps.sh)\n",
                   side.name.c_str());
            continue;
        }
        printf("%s: %s, %.0f MB/s; user %.2f s, system %.2f s, peak RSS %.0f MiB (medians)%s\n", side.name.c_str(),
               DescribeRuns(walls.back()).c_str(), sourceMB / walls.back().median, SummariseRuns(user).median,
               SummariseRuns(system).median, SummariseRuns(peak).median, side.failed ? "; a later run failed" : "");
    }
    const double command = walls.front().median;
    printf("  ratio command/floor speed: %.2fx\n", floor.median / command);
    if (walls.size() > 1 && walls[1].runs > 0) printf("  ratio command/Python speed: %.2fx (medians)\n", walls[1].median / command);
    if (walls.size() > 2 && walls[2].runs > 0)
        printf("  ratio command/other build speed: %.2fx; other build/Python: %.2fx (medians)\n", walls[2].median / command,
               walls[1].runs > 0 ? walls[1].median / walls[2].median : 0.0);

    std::vector<double> durable;
    for (int r = 0; r < repeats; ++r) durable.push_back(DurableWrite(root, projectBytes));
    if (*std::min_element(durable.begin(), durable.end()) > 0.0) {
        const RunFigures disk = SummariseRuns(durable);
        printf("durable write of the project's %.0f MB (direct, one thread, synced): %s, %.0f MB/s\n",
               double(projectBytes) / 1e6, DescribeRuns(disk).c_str(), double(projectBytes) / 1e6 / disk.median);
        printf("  share of the command's time the disk alone needs: %.0f%%\n", 100.0 * disk.median / command);
    } else {
        printf("durable write reference: the disk refused the test file\n");
    }

    // The conversion alone on 1, 2, 4 and 8 cores.
    for (int cores : {1, 2, 4, 8}) {
        if (unsigned(cores) > std::max(1u, std::thread::hardware_concurrency())) break;
        if (!SetCores(cores)) {
            printf("%d cores: the affinity could not be set\n", cores);
            continue;
        }
        std::vector<double> times;
        ConversionDriver::StageTimes stages;
        for (int r = 0; r < repeats; ++r) {
            bool failed = false;
            times.push_back(ConvertInProcess(files, root, failed, stages));
            if (failed) return 1;
        }
        const RunFigures t = SummariseRuns(times);
        printf("conversion on %d worker(s): %s, %.0f MB/s (last run: leaves %.3f s, coarser levels %.3f s, finishing %.3f s)\n",
               cores, DescribeRuns(t).c_str(), sourceMB / t.median, stages.m_leaves, stages.m_levels, stages.m_finish);
    }
    BenchConditions::PrintLoad();
    std::filesystem::remove_all(root);
    return 0;
}
