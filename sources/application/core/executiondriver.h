#pragma once
// The object through which a host starts and runs the engine: it owns the application,
// the desktop window with its OpenGL context, the crash handler and, in the asynchronous
// modes, the worker thread that runs every frame. It also keeps the window's life-cycle
// state, which the host drives and each frame turns into showing, hiding or closing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "application/frame/qvapplication.h"

struct GLFWwindow;
class CrashDump;
class SplashScreen;
namespace Platform::X11 {
class HotKey;
}

class ExecutionDriver {
public:
    enum Mode : int { NotInitialized = 0, Manual = 1, Async = 2, AsyncAuto = 3 };
    enum WindowState : int {
        NotShown = 0,
        RunningBackground = 1,
        EnteringForeground = 2,
        EnteringBackground = 3,
        RunningForeground = 4,
        Exiting = 5,
    };

    ExecutionDriver();
    // Stops the worker, frees the application while its OpenGL context still exists, then
    // destroys the window and ends GLFW.
    ~ExecutionDriver();
    ExecutionDriver(const ExecutionDriver&) = delete;
    ExecutionDriver& operator=(const ExecutionDriver&) = delete;

    // 0 on success; k_noResources when the resource archive cannot be mounted, 1 on any
    // other failure (no display, no window, no OpenGL).
    static constexpr int k_noResources = 2;
    int Initialize(bool crashDumps = true);
    // 0 once the worker has initialised the engine; what Initialize answers when the
    // initialisation failed; 1 when the driver was terminated before it finished.
    int RunAsync(bool console, bool autoUpdate, bool crashDumps = true);
    void Update();
    // Frames step by `seconds` each (a scripted session replays the same way however slowly
    // it draws); 0 goes back to the clock.
    void SetFixedStep(double seconds) { m_fixedStep = seconds; }
    // A desktop window that draws only the frames whose picture changed (qvApplication's
    // DrawIfChanged; a headset still draws every frame) and runs its frames paced to the
    // display: vsync where the display has it, and never more than k_paceHz frames a second.
    // Off (every frame drawn, as fast as it draws) unless set; the frame thread's own.
    // A window whose picture stayed the same for k_idleAfterSeconds, with no blocks on their
    // way, runs k_idleHz frames a second instead: input, the window's own events and work
    // handed to the frame thread (an IPC request, a finished task) wake it at once.
    void SetDrawOnDemand(bool onDemand);
    bool GetDrawOnDemand() const { return m_drawOnDemand; }
    static constexpr double k_paceHz = 60.0;
    static constexpr double k_idleHz = 5.0;
    static constexpr double k_idleAfterSeconds = 1.0;
    // Tests slow the idle frames further to see them woken.
    void SetIdleFrameRate(double hz) { m_idleHz = hz > 0.0 ? hz : k_idleHz; }
    void RequestUpdate();
    void Wait();
    void Terminate();

    qvApplication* GetApp() { return &m_app; }
    // The native window (the X11 window id); null while there is no window.
    void* GetHWND() const;
    GLFWwindow* GetWindow() const { return m_window; }
    Mode GetMode() const { return m_mode.load(); }

    void BringForeground();
    void BringBackground();
    void Close();
    bool IsGoingToEnterForeground() const { return m_windowState.load() == EnteringForeground; }
    bool IsGoingToEnterBackground() const { return m_windowState.load() == EnteringBackground; }
    bool IsRunningBringBackground() const { return m_windowState.load() == RunningBackground; }
    bool IsRunningForeground() const { return m_windowState.load() == RunningForeground; }
    bool IsGoingToExit();
    int GetWindowState() const { return m_windowState.load(); }
    // Frames run since construction (frames without a window are not counted).
    uint64_t GetFrameCount() const { return m_frames.load(); }
    // Frames drawn and swapped onto the window since construction.
    uint64_t GetDrawnFrameCount() const { return m_drawnFrames.load(); }
    // Asynchronous modes: blocks until at least `count` frames have run, the worker has
    // ended or the timeout passed; true when the frames ran.
    bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout);

    void SetDecorated() { m_decorated = true; }
    void SetCloseToBackground(bool toBackground);
    void SetIsChildWindow(bool childWindow);
    static void DoUpdateFinalize() {}

    // The OpenGL version the window's context is asked for (4.5 unless set).
    static void SetRequestedGLVersion(int major, int minor);
    // Window size from a monitor's pixel density; a monitor that reports no physical size
    // counts as 96 dots per inch. Writes the densities (dots per inch) and the window size.
    static void ComputeWindowGeometry(int widthMM, int heightMM, int modeWidth, int modeHeight, int& densityX,
                                      int& densityY, int& windowWidth, int& windowHeight);
    // "WIDTHxHEIGHT" (each 64 to 8192) from QVISTOR_WINDOW_SIZE replaces the size the monitor
    // gives: a software renderer draws every pixel on the processor, and test runs ask for
    // fewer. Anything else leaves the size as it is and returns false.
    static bool ParseWindowSize(const char* text, int& windowWidth, int& windowHeight);

private:
    int _Initialize(bool splash, bool crashDumps);
    int _RunAsync(bool console, bool splash, bool autoUpdate, bool crashDumps);
    void _Update();
    void _RequestUpdate();
    void _Wait();
    void _Terminate();
    void Worker();
    bool IsAsync() const;
    void CreateConsole();
    bool HasDrawCycle();
    void FrameWork(bool splash, bool autoUpdate, bool crashDumps);
    // Drawing on demand: waits out the rest of the frame's period, returning at once when
    // input arrives.
    void PaceFrame(double hz);
    void LogMemoryStatus();
    bool CreateMainWindow();
    void ReleaseContextOnThisThread();
    static void OnCloseToBackground(void* driver);
    static qvApplication* AppOf(void* driver);
    static void OnCrash(qvApplication* app);

    std::atomic<bool> m_exit{false};
    std::atomic<bool> m_updateRequested{false};
    std::atomic<bool> m_updating{false};
    std::mutex m_mutex;
    std::condition_variable m_updateRequest;
    std::condition_variable m_idle;
    std::atomic<bool> m_initialised{false};
    // Set by a failed initialisation on the worker, with its result; RunAsync then reports it.
    std::atomic<bool> m_initialisationFailed{false};
    std::atomic<int> m_initialisationResult{1};
    // Grows with every termination, so that a waiting RunAsync sees one even after the
    // flags it raised were cleared again.
    std::atomic<uint64_t> m_terminations{0};
    std::condition_variable m_initialisedCondition;
    std::mutex m_initialisedMutex;
    std::thread m_worker;
    // The thread that ran the initialisation and runs the frames.
    std::thread::id m_frameThread;
    std::function<void()> m_work;
    qvApplication m_app;
    std::unique_ptr<SplashScreen> m_splash;
    // Alt+P, grabbed for the whole display once the window is first shown.
    std::unique_ptr<Platform::X11::HotKey> m_hotKey;
    GLFWwindow* m_window = nullptr;
    double m_lastTime = 0.0;
    // Above 0, each frame's time step (a scripted session); else the clock's.
    double m_fixedStep = 0.0;
    std::atomic<int> m_windowState{NotShown};
    std::mutex m_windowStateMutex;
    std::unique_ptr<CrashDump> m_crashDump;
    bool m_decorated = false;
    bool m_hasWindow = true;
    bool m_glfwStarted = false;
    std::atomic<Mode> m_mode{NotInitialized};
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_drawnFrames{0};
    bool m_drawOnDemand = false;
    // The swap interval asked of the driver (0 until drawing on demand asks for vsync).
    int m_swapInterval = 0;
    // When the last paced frame began (glfwGetTime seconds).
    double m_paceStart = 0.0;
    // When the last frame was drawn (glfwGetTime seconds).
    double m_lastDrawn = 0.0;
    // Whether this driver's window is woken by work posted to the frame thread.
    bool m_wakerInstalled = false;
    double m_idleHz = k_idleHz;
    // Set while the worker runs; cleared (under m_mutex) when it ends.
    bool m_workerRunning = false;
};
