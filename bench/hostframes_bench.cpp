// Frames per second a host drives through the C exports in the asynchronous mode
// (RequestUpdate then Wait, from the host thread) beside the host program doing the same
// (`qvistor view --mode async --frames N`) on the same empty start-up scene, in the same run.
// The program's start-up is taken out by timing two frame counts and using the difference.
// The goal: the exports within 3 % of the program. Run under a display (Xvfb) from the build
// folder, which holds data.kz; QVISTOR_WINDOW_SIZE sets both windows' size.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Seconds the host program takes for a whole run of `frames`; negative when it failed.
double ProgramSeconds(int frames) {
    const std::string command =
        std::string(QVISTOR_APP_PATH) + " view --mode async --frames " + std::to_string(frames) + " >/dev/null 2>&1";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    return status == 0 ? Seconds(start) : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 400;
    if (frames < 10) {
        std::fprintf(stderr, "usage: hostframes_bench [FRAMES >= 10]\n");
        return 2;
    }
    SWIGRegisterExceptionCallbacks_libQvistor(OnError, OnError, OnError, OnError, OnError, OnError, OnError, OnError,
                                              OnError, OnError, OnError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgument, OnArgument, OnArgument);
    SWIGRegisterStringCallback_libQvistor(PassThrough);
    s_nullLog = std::fopen("/dev/null", "w");
    if (s_nullLog) CSharp_LoggingFunc_set(reinterpret_cast<void*>(&NullLog));

    // Best of three each: the machine is shared.
    double exported = 0.0, program = 0.0;
    for (int run = 0; run < 3; ++run) {
        const double fps = ExportFramesPerSecond(frames);
        if (fps <= 0.0) {
            std::fprintf(stderr, "hostframes_bench: the engine did not start (a display and data.kz are needed)\n");
            return 1;
        }
        if (fps > exported) exported = fps;
        const double shortRun = ProgramSeconds(30);
        const double longRun = ProgramSeconds(30 + frames);
        if (shortRun < 0.0 || longRun < 0.0) {
            std::fprintf(stderr, "hostframes_bench: %s view failed\n", QVISTOR_APP_PATH);
            return 1;
        }
        const double programFps = frames / (longRun - shortRun);
        if (programFps > program) program = programFps;
    }
    std::printf("%d frames, async mode, RequestUpdate + Wait\n", frames);
    std::printf("exports   %8.1f frames/s\n", exported);
    std::printf("qvistor   %8.1f frames/s (view --mode async, start-up taken out)\n", program);
    std::printf("ratio     %8.3f (exports / program; goal >= 0.97)\n", exported / program);
    return 0;
}
