// Frames per second a host drives through the C exports in the asynchronous mode
// (RequestUpdate then Wait, from the host thread) beside the host program doing the same
// (`qvistor view --mode async --frames N`) on the same empty start-up scene, in the same run.
// The program's own frame-loop time is read from its output; its first frames are taken out
// by timing two frame counts and using the difference, as the exports skip a warm-up.
// The goal: the exports within 3 % of the program. Run under a display (Xvfb) from the build
// folder, which holds data.kz; QVISTOR_WINDOW_SIZE sets both windows' size.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvistorexports.h"

namespace {

using Clock = std::chrono::steady_clock;

void OnError(const char*) {}
void OnArgument(const char*, const char*) {}
char* PassThrough(const char* bytes) { return const_cast<char*>(bytes); }

// The engine's log goes where the program's does in the reference run: to /dev/null.
FILE* s_nullLog = nullptr;
void NullLog(const char* format, va_list args) { std::vfprintf(s_nullLog, format, args); }

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The machine is shared: its load is printed with the figures.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

void PrintFigures(const char* name, const std::vector<double>& fps, const char* note) {
    const auto [low, high] = std::minmax_element(fps.begin(), fps.end());
    std::printf("%-9s median %7.1f frames/s, spread %.1f .. %.1f over %zu runs%s\n", name, Median(fps), *low, *high,
                fps.size(), note);
}

// Frames per second through the exports, after a warm-up; 0 when the engine did not start.
double ExportFramesPerSecond(int frames) {
    void* driver = CSharp_new_ExecutionDriver();
    if (CSharp_ExecutionDriver_RunAsync__SWIG_0(driver, false, false, false) != 0) {
        CSharp_delete_ExecutionDriver(driver);
        return 0.0;
    }
    CSharp_ExecutionDriver_BringForeground(driver);
    for (int i = 0; i < 30; ++i) {
        CSharp_ExecutionDriver_RequestUpdate(driver);
        CSharp_ExecutionDriver_Wait(driver);
    }
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        CSharp_ExecutionDriver_RequestUpdate(driver);
        CSharp_ExecutionDriver_Wait(driver);
    }
    const double seconds = Seconds(start);
    CSharp_ExecutionDriver_Terminate(driver);
    CSharp_delete_ExecutionDriver(driver);
    return frames / seconds;
}

// Seconds the host program's frame loop took for `frames` (its "Frames took" line, which
// leaves out its start and stop); negative when it failed.
double ProgramSeconds(int frames) {
    // Appended: GCC 12 warns wrongly (-Warray-bounds) about `std::string(...) + "..."`.
    std::string command = QVISTOR_APP_PATH;
    command += " view --mode async --frames ";
    command += std::to_string(frames);
    command += " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1.0;
    double seconds = -1.0;
    char line[256];
    while (std::fgets(line, sizeof line, out))
        if (std::sscanf(line, "Frames took %lf s", &seconds) == 1) continue;
    return pclose(out) == 0 ? seconds : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 400;
    if (frames < 10) {
        std::fprintf(stderr, "usage: hostframes_bench [FRAMES >= 10]\n");
        return 2;
    }
    // The engine's library and settings, and those of the program it starts, go in a folder of
    // the bench's own, not the user's.
    setenv("QVISTOR_HOME", (std::filesystem::temp_directory_path() / "qvistor-hostframes-bench-home").c_str(), 1);
    SWIGRegisterExceptionCallbacks_libQvistor(OnError, OnError, OnError, OnError, OnError, OnError, OnError, OnError,
                                              OnError, OnError, OnError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgument, OnArgument, OnArgument);
    SWIGRegisterStringCallback_libQvistor(PassThrough);
    s_nullLog = std::fopen("/dev/null", "w");
    if (s_nullLog) CSharp_LoggingFunc_set(reinterpret_cast<void*>(&NullLog));

    // Five runs each, taking turns, so that a change in the machine's load falls on both.
    constexpr int k_runs = 5;
    std::printf("load before: %s\n", LoadAverage().c_str());
    std::vector<double> exported, program;
    for (int run = 0; run < k_runs; ++run) {
        const double fps = ExportFramesPerSecond(frames);
        if (fps <= 0.0) {
            std::fprintf(stderr, "hostframes_bench: the engine did not start (a display and data.kz are needed)\n");
            return 1;
        }
        exported.push_back(fps);
        const double shortRun = ProgramSeconds(30);
        const double longRun = ProgramSeconds(30 + frames);
        if (shortRun < 0.0 || longRun < 0.0) {
            std::fprintf(stderr, "hostframes_bench: %s view failed\n", QVISTOR_APP_PATH);
            return 1;
        }
        program.push_back(frames / (longRun - shortRun));
        std::printf("run %d: exports %.1f, qvistor %.1f frames/s\n", run + 1, exported.back(), program.back());
    }
    std::printf("%d frames, async mode, RequestUpdate + Wait\n", frames);
    PrintFigures("exports", exported, "");
    PrintFigures("qvistor", program, " (view --mode async, its frame loop)");
    std::printf("ratio     %8.3f (median exports / median program; goal >= 0.97)\n", Median(exported) / Median(program));
    std::printf("load after: %s\n", LoadAverage().c_str());
    return 0;
}
