// What an idle window costs the machine: `qvistor view PROJECT` run as a user runs it, on a
// dense 256^3 16-bit project (soft blobs over a noisy background: every block holds data),
// the whole process's CPU (every thread, the software rasteriser's included, from
// /proc/PID/stat) over 10 s once the project has streamed and nothing moves. The reference is
// the same window drawing every frame (`--draw-every-frame`, how it drew before it drew on
// demand), the two run alternately in the same run. The goal: the idle window at most 0.10
// cores.
// Run under xvfb-run; arguments: the side (default 256), the window width and height (default
// 1280 720), the runs of each (default 5), the seconds measured (default 10), and optionally
// another build's qvistor program, whose idle window is measured alongside in the same runs
// (before and after a change).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "denseblobs.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "kzframework/kzassert.h"
#include "projectfileio/projectio.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The process's user and system time, every thread, in seconds; negative when unreadable.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields are counted from its closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

struct Run {
    double cores = -1.0;
    double streamSeconds = 0.0;
};

// One `qvistor view` of the project: started, read until it says the project has streamed,
// given a second to settle (its library thumbnail), measured for `seconds`, then stopped.
Run MeasureView(const std::string& program, const std::string& project, const std::string& address, bool everyFrame,
                double seconds) {
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    const pid_t engine = fork();
    if (engine == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<std::string> args = {program, "view", project, "--ipc", address};
        if (everyFrame) args.push_back("--draw-every-frame");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    const Clock::time_point start = Clock::now();
    FILE* lines = fdopen(out[0], "r");
    char line[4096];
    bool streamed = false;
    while (lines && std::fgets(line, sizeof(line), lines)) {
        if (std::string(line).rfind("Streamed in", 0) == 0) {
            streamed = true;
            break;
        }
    }
    if (streamed) {
        run.streamSeconds = Seconds(Clock::now() - start);
        // The rest of its output is read (and dropped) on the side, so that it never blocks.
        std::thread drain([lines] {
            char rest[4096];
            while (std::fgets(rest, sizeof(rest), lines)) {
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpuStart = ProcessCpuSeconds(engine);
        const Clock::time_point wallStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double cpuEnd = ProcessCpuSeconds(engine);
        const double wall = Seconds(Clock::now() - wallStart);
        if (cpuStart >= 0.0 && cpuEnd >= cpuStart) run.cores = (cpuEnd - cpuStart) / wall;
        kill(engine, SIGTERM);
        drain.join();
    } else {
        std::fprintf(stderr, "idleview_bench: the view ended before its project streamed\n");
        kill(engine, SIGTERM);
    }
    if (lines) std::fclose(lines);
    waitpid(engine, nullptr, 0);
    return run;
}

struct Summary {
    double median, low, high;
};

Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return {median, values.front(), values.back()};
}

void Quiet(const char*, va_list) {}

}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 256;
    const std::string width = argc > 3 ? argv[2] : "1280", height = argc > 3 ? argv[3] : "720";
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const double seconds = argc > 5 ? std::max(1.0, std::atof(argv[5])) : 10.0;
    const std::string other = argc > 6 ? argv[6] : "";
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "idleview_bench: needs a display for the window (run it under xvfb-run -a)\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("qvistor-idleview-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    LoggingFunc = Quiet;
    {
        ProjectIO::Project project = ProjectIO::CreateProject(work.string(), "dense").ValueOr(ProjectIO::Project(nullptr));
        ConversionDriver conversion(false);
        conversion.SetInput(DataProvider(std::make_shared<DenseBlobs>(side)));
        conversion.SetOutput(project);
        (void)conversion.Start();
        if (!conversion.GetOutcome().IsOk()) {
            std::fprintf(stderr, "idleview_bench: conversion failed: %s\n", conversion.GetOutcome().GetMessage().c_str());
            return 1;
        }
    }
    // The engines keep their settings and library under a home of their own, and find the
    // build's resource archive there; the window is the size asked.
    setenv("QVISTOR_HOME", (work / "home").c_str(), 1);
    const fs::path archiveFolder = work / "home" / "ProgramFiles" / "Qvistor";
    std::error_code linked;
    fs::create_directories(archiveFolder, linked);
    fs::create_symlink(QVISTOR_DATA_ARCHIVE, archiveFolder / "data.kz", linked);
    setenv("QVISTOR_WINDOW_SIZE", (width + "x" + height).c_str(), 1);
    const std::string project = (work / "dense").string();
    const std::string address = "ipc://" + (work / "ipc").string();

    const std::string loadBefore = LoadAverage();
    // Ours on demand, ours drawing every frame, the other build on demand: each run starts
    // with the next one, so that none always follows the same.
    const int kinds = other.empty() ? 2 : 3;
    std::vector<double> results[3], streamed;
    for (int i = 0; i < runs; ++i)
        for (int which = 0; which < kinds; ++which) {
            const int kind = (i + which) % kinds;
            const Run run = MeasureView(kind == 2 ? other : QVISTOR_APP_PATH, project, address, kind == 1, seconds);
            if (run.cores < 0.0) {
                fs::remove_all(work);
                return 1;
            }
            results[kind].push_back(run.cores);
            streamed.push_back(run.streamSeconds);
        }
    const std::vector<double>& idle = results[0];
    const std::vector<double>& every = results[1];
    const std::string loadAfter = LoadAverage();
    fs::remove_all(work);

    const Summary a = Summarise(idle), b = Summarise(every), s = Summarise(streamed);
    std::printf("`qvistor view` of a %d^3 16-bit dense project (%d blobs over noise, every block holds data), window "
                "%s x %s, streamed in %.1f s (median); CPU of the whole process over %.0f s after streaming, %d "
                "alternating runs each; load average (1 and 5 min) %s before, %s after\n",
                side, DenseBlobs::k_blobCount, width.c_str(), height.c_str(), s.median, seconds, runs,
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-44s %10s %10s %10s\n", "cores", "median", "min", "max");
    std::printf("%-44s %10.3f %10.3f %10.3f\n", "idle window, drawn on demand (ours)", a.median, a.low, a.high);
    std::printf("%-44s %10.3f %10.3f %10.3f\n", "every frame drawn (reference)", b.median, b.low, b.high);
    if (!other.empty()) {
        const Summary c = Summarise(results[2]);
        std::printf("%-44s %10.3f %10.3f %10.3f\n", "the other build's idle window, on demand", c.median, c.low, c.high);
        std::printf("the other build: %s\n", other.c_str());
    }
    std::printf("idle / every frame: %.3fx; goal: idle at most 0.10 cores (%s)\n", a.median / std::max(b.median, 1e-9),
                a.median <= 0.10 ? "met" : "not met");
    return 0;
}
