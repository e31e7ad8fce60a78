#include "application/core/executiondriver.h"

#include "application/core/framethread.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// From GLFW's native access (glfw3native.h needs the XRandR headers): the X11 window id.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "debugprofiler/logbuffer.h"
#include "debugprofiler/profiler.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "menustates/menustatemachine.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzcrashdump.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/memorystatus.h"
#include "platform/x11layer.h"
#include "application/frame/splashscreen.h"
#include "taskmanager/taskmanager.h"

namespace {

std::atomic<int> s_requestedMajor{4};
std::atomic<int> s_requestedMinor{5};

constexpr const char* k_rule = "----------------8<--------------------------8<-----------------";

void LogGpuFigure(const char* format, GLenum query) {
    GLint value = 0;
    glGetIntegerv(query, &value);
    Print(LogInfo, format, value);
}

}  // namespace

// The log and figures reach the debug profiler once Core exists (Core installs those seams).
ExecutionDriver::ExecutionDriver() = default;

ExecutionDriver::~ExecutionDriver() {
    // Nothing wakes a window that is going away (GLFW ends below).
    if (m_wakerInstalled) TaskManager::GetInstance().SetMainThreadWaker({});
    _Terminate();
    // The application's OpenGL objects go while their context exists, on this thread (the
    // worker, if any, has given the context up on its way out).
    if (m_window) glfwMakeContextCurrent(m_window);
    if (m_app.IsInitialised()) m_app.Free();
    if (m_window) {
        m_app.ReleaseGLObjects();
        // The cached programs belong to this window's context and go with it; a window made
        // later in the process builds its own.
        KZ::ShaderManager::GetInstance().Clear();
    }
    m_crashDump.reset();
    m_hotKey.reset();
    if (m_window) {
        glfwMakeContextCurrent(nullptr);
        glfwSetWindowUserPointer(m_window, nullptr);
        glfwDestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_glfwStarted) {
        Profiler::Instance().Stop();
        glfwTerminate();
    }
    m_splash.reset();
    FrameThread::Release(m_frameThread);
}

void ExecutionDriver::SetRequestedGLVersion(int major, int minor) {
    s_requestedMajor.store(major);
    s_requestedMinor.store(minor);
}

void ExecutionDriver::ComputeWindowGeometry(int widthMM, int heightMM, int modeWidth, int modeHeight, int& densityX,
                                            int& densityY, int& windowWidth, int& windowHeight) {
    // Densities outside what real screens have mean the monitor reported no usable size.
    auto density = [](int millimetres, int pixels) {
        if (millimetres <= 0 || pixels <= 0) return 96;
        const long value = std::lround(25.4f / float(millimetres) * float(pixels));
        return value < 30 || value > 1000 ? 96 : int(value);
    };
    densityX = density(widthMM, modeWidth);
    densityY = density(heightMM, modeHeight);
    windowWidth = int(float(densityX) * 12.5f);
    windowHeight = int(float(densityX) * 8.333333f);
}

bool ExecutionDriver::ParseWindowSize(const char* text, int& windowWidth, int& windowHeight) {
    if (!text) return false;
    int width = 0, height = 0, used = 0;
    if (std::sscanf(text, "%5dx%5d%n", &width, &height, &used) != 2 || text[used] != '\0') return false;
    if (width < 64 || height < 64 || width > 8192 || height > 8192) return false;
    windowWidth = width;
    windowHeight = height;
    return true;
}

// Misuse of the run modes is reported and refused: a second start would initialise the
// engine again over the running one, and a request, wait or stop outside the asynchronous
// modes has no worker to talk to (a wait would block for ever).
int ExecutionDriver::Initialize(bool crashDumps) {
    QVASSERT(m_mode == NotInitialized, "Execution Driver was previously initialized");
    if (m_mode != NotInitialized) return 1;
    m_mode = Manual;
    return _Initialize(true, crashDumps);
}

int ExecutionDriver::RunAsync(bool console, bool autoUpdate, bool crashDumps) {
    QVASSERT(m_mode == NotInitialized, "Execution Driver was already initialized");
    if (m_mode != NotInitialized) return 1;
    m_mode = autoUpdate ? AsyncAuto : Async;
    return _RunAsync(console, true, autoUpdate, crashDumps);
}

bool ExecutionDriver::IsAsync() const {
    const Mode mode = m_mode.load();
    return mode == Async || mode == AsyncAuto;
}

void ExecutionDriver::Update() {
    QVASSERT(m_mode == Manual, "\"Update\" should not be called if in async mode");
    if (m_mode == Manual) _Update();
}

void ExecutionDriver::RequestUpdate() {
    QVASSERT(m_mode == Async || m_mode == AsyncAuto, "Execution Driver is not in async mode");
    if (IsAsync()) _RequestUpdate();
}

void ExecutionDriver::Wait() {
    QVASSERT(m_mode == Async || m_mode == AsyncAuto, "Execution Driver is not in async mode, nothing to wait for");
    if (IsAsync()) _Wait();
}

void ExecutionDriver::Terminate() {
    QVASSERT(m_mode == Async || m_mode == AsyncAuto, "Execution Driver is not in async mode, nothing to terminate");
    if (IsAsync()) _Terminate();
}

void* ExecutionDriver::GetHWND() const {
    if (!m_window) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(glfwGetX11Window(m_window)));
}

// A close asked already stays asked: a stop signal that came while the view was starting,
// before it showed its window, ends it instead of being lost.
void ExecutionDriver::BringForeground() {
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    if (m_windowState != Exiting) m_windowState = EnteringForeground;
}

void ExecutionDriver::BringBackground() {
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    if (m_windowState != Exiting) m_windowState = EnteringBackground;
}

void ExecutionDriver::Close() {
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    m_windowState = Exiting;
}

bool ExecutionDriver::IsGoingToExit() {
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    return m_windowState == Exiting;
}

bool ExecutionDriver::HasDrawCycle() {
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    return m_windowState == RunningForeground;
}

qvApplication* ExecutionDriver::AppOf(void* driver) {
    // The window's user pointer is its driver; a window without one has no application.
    return driver ? static_cast<ExecutionDriver*>(driver)->GetApp() : nullptr;
}

void ExecutionDriver::OnCloseToBackground(void* driver) {
    if (!driver) return;
    auto* self = static_cast<ExecutionDriver*>(driver);
    // A window's close has nobody to answer; a failed close is in the log.
    (void)self->m_app.CloseOpenedProject();
    self->BringBackground();
}

void ExecutionDriver::SetCloseToBackground(bool toBackground) {
    if (!m_hasWindow || !m_window) return;
    glfwSetWindowCloseCallback(m_window, toBackground ? CloseToBackgroundCallback : ChildWindowAttachCallback);
}

void ExecutionDriver::SetIsChildWindow(bool childWindow) {
    if (m_hasWindow && m_window) glfwSetWindowCloseCallback(m_window, childWindow ? nullptr : ChildWindowAttachCallback);
    ConfigManager::SetBoolVariable("childWindow", childWindow);
    ConfigManager::SaveConfig();
}

// After a fault the process's memory can no longer be trusted: closing the project here
// would finish its files (index, truncation) from that memory and could wait for locks the
// faulting thread holds. The project's files stay as their last complete save left them;
// only the window system is let go before the process ends.
void ExecutionDriver::OnCrash(qvApplication*) {
    glfwTerminate();
    std::_Exit(-1);
}

void ExecutionDriver::LogMemoryStatus() {
    const Platform::MemoryStatus status = Platform::GetSystemMemoryStatus();
    auto figure = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    Print(LogInfo, "-------------------------- RAM USAGE --------------------------");
    Print(LogInfo, "There is\t%llu percent of memory in use.", figure(status.memoryLoad));
    Print(LogInfo, "There are %llu total of physical memory.", figure(status.totalPhysical));
    Print(LogInfo, "There are %llu free of physical memory.", figure(status.freePhysical));
    Print(LogInfo, "There are %llu total of paging file.", figure(status.totalPageFile));
    Print(LogInfo, "There are %llu free of paging file.", figure(status.freePageFile));
    Print(LogInfo, "There are %llu total of virtual memory.", figure(status.totalVirtual));
    Print(LogInfo, "There are %llu free of virtual memory.", figure(status.freeVirtual));
    Print(LogInfo, "There are %llu free of extended memory.", figure(status.freeExtendedVirtual));
    Print(LogInfo, "%s", k_rule);
}

bool ExecutionDriver::CreateMainWindow() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    int widthMM = 0, heightMM = 0, modeWidth = 0, modeHeight = 0;
    if (monitor) {
        glfwGetMonitorPhysicalSize(monitor, &widthMM, &heightMM);
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            modeWidth = mode->width;
            modeHeight = mode->height;
        }
    }
    int densityX = 0, densityY = 0, width = 0, height = 0;
    ComputeWindowGeometry(widthMM, heightMM, modeWidth, modeHeight, densityX, densityY, width, height);
    if (const char* wanted = std::getenv("QVISTOR_WINDOW_SIZE")) {
        if (ParseWindowSize(wanted, width, height))
            Print(LogInfo, "Window size %d x %d from QVISTOR_WINDOW_SIZE", width, height);
        else
            Print(LogWarning, "QVISTOR_WINDOW_SIZE \"%s\" is not WIDTHxHEIGHT (64 to 8192 each); kept %d x %d", wanted,
                  width, height);
    }
    m_app.SetDPI(densityX * 72 / 95, densityY * 72 / 95);

    // The compatibility profile first (older drawing code relies on it), then core.
    for (const int profile : {GLFW_OPENGL_COMPAT_PROFILE, GLFW_OPENGL_CORE_PROFILE}) {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_DEPTH_BITS, 24);
        glfwWindowHint(GLFW_RED_BITS, 8);
        glfwWindowHint(GLFW_SRGB_CAPABLE, 1);
        glfwWindowHint(GLFW_GREEN_BITS, 8);
        glfwWindowHint(GLFW_BLUE_BITS, 8);
        glfwWindowHint(GLFW_DOUBLEBUFFER, 1);
        glfwWindowHint(GLFW_DECORATED, m_decorated ? GLFW_TRUE : GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, s_requestedMajor.load());
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, s_requestedMinor.load());
        glfwWindowHint(GLFW_OPENGL_PROFILE, profile);
        if (profile == GLFW_OPENGL_CORE_PROFILE) glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        m_window = glfwCreateWindow(width, height, "Qvistor", nullptr, nullptr);
        if (m_window) break;
    }
    if (!m_window) return false;
    glfwSetWindowUserPointer(m_window, this);
    glfwMakeContextCurrent(m_window);
    return true;
}

int ExecutionDriver::_Initialize(bool splash, bool crashDumps) {
    // This thread makes the window's context current and runs every frame from now on.
    FrameThread::Claim();
    m_frameThread = std::this_thread::get_id();
    char directory[261] = {};
    if (!getcwd(directory, sizeof(directory))) directory[0] = '\0';
    Print(LogInfo, "Working directory: %s", directory);

    if (!m_app.SetupFileSystem()) {
        Print(LogError, "The engine can not start without its resource archive");
        return k_noResources;
    }

    LogBuffer::Instance().SetCapacity(static_cast<size_t>(std::max(0, ConfigManager::GetIntVariable("logBufferBytes"))));
    const std::filesystem::path dumps = KZ::FileSystem::GetAbsolutePath("CrashDumps", KZ::Location::Documents);
    if (crashDumps && !m_crashDump) {
        // The crash path creates only the last folder level; the product folder is made now.
        std::error_code folderError;
        std::filesystem::create_directories(dumps.parent_path(), folderError);
        m_crashDump = std::make_unique<CrashDump>();
        m_crashDump->SetPathForSavingCrashDumps(dumps.string());
        m_crashDump->SetBuildNumber(m_app.GetBuildNumber(), m_app.GetGitDescribe());
        qvApplication* app = &m_app;
        m_crashDump->AddPostMortem([app] { OnCrash(app); });
    }

    LogMemoryStatus();

    // A host that only draws pictures asks for the lean start before the engine is made:
    // no speech recogniser, no splash, capture targets made at the picture's size.
    if (const char* pictureOnly = std::getenv("QVISTOR_PICTURE_ONLY"); pictureOnly && std::string(pictureOnly) == "1") {
        Print(LogInfo, "Picture-only start from QVISTOR_PICTURE_ONLY");
        m_app.SetPictureOnly(true);
    }

    if (splash && !m_app.GetPictureOnly()) {
        m_splash = std::make_unique<SplashScreen>();
        m_splash->Show();
    }

    glfwSetErrorCallback(GLFWErrorCallback);
    Print(LogInfo, "Compiled against GLFW %d.%d.%d", GLFW_VERSION_MAJOR, GLFW_VERSION_MINOR, GLFW_VERSION_REVISION);
    if (!m_glfwStarted) {
        if (!glfwInit()) {
            Print(LogError, "Failed to initialize GLFW");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            return 1;
        }
        m_glfwStarted = true;
    }

    if (!m_window && !CreateMainWindow()) {
        glfwTerminate();
        m_glfwStarted = false;
        Print(LogError, "Failed to create window");
        m_hasWindow = false;
        // A host that asked for a window can not run without one.
        return 1;
    }

    if (epoxy_gl_version() < 30) Print(LogError, "failed to initialize OpenGL");
    Print(LogInfo, "OpenGL %s GLSL: %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
          reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    Print(LogInfo, "-------------------------- VRAM USAGE --------------------------");
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        LogGpuFigure("TGPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX\t %d kb.", 0x9047);
        LogGpuFigure("GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX %d Kb", 0x9048);
        LogGpuFigure("GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX %d Kb", 0x9049);
    } else {
        Print(LogInfo, "This driver does not report its video memory (no GL_NVX_gpu_memory_info)");
    }
    Print(LogInfo, "%s", k_rule);
    glEnable(GL_FRAMEBUFFER_SRGB);

    GlfwCallbacks::WindowOwnerHandlers handlers;
    handlers.closeToBackground = OnCloseToBackground;
    handlers.key = [](void* owner, const KZ::BasicEvents::OnKeyEvent& event) {
        if (qvApplication* app = AppOf(owner)) app->OnKeyPressed(event);
    };
    handlers.character = [](void* owner, const KZ::BasicEvents::OnCharEvent& event) {
        if (qvApplication* app = AppOf(owner)) app->OnCharEvent(event);
    };
    handlers.mouseButton = [](void* owner, const KZ::BasicEvents::OnMouseButtonEvent& event) {
        if (qvApplication* app = AppOf(owner)) app->OnMousePressed(event);
    };
    handlers.mouseMove = [](void* owner, const KZ::BasicEvents::OnMouseMoveEvent& event) {
        if (qvApplication* app = AppOf(owner)) app->OnMouseMove(event);
    };
    handlers.scroll = [](void* owner, const KZ::BasicEvents::OnScrollEvent& event) {
        if (qvApplication* app = AppOf(owner)) app->OnScrollEvent(event);
    };
    handlers.iconify = [](void* owner, bool iconified) {
        if (qvApplication* app = AppOf(owner)) app->OnIconifyEvent(iconified);
    };
    handlers.hotKey = [](void* owner, int id) {
        if (qvApplication* app = AppOf(owner)) app->OnHotKey(id);
    };
    GlfwCallbacks::SetWindowOwnerHandlers(handlers);
    if (m_hasWindow) {
        glfwSetMouseButtonCallback(m_window, GLFWMouseButtonCallback);
        glfwSetCursorPosCallback(m_window, GLFWCursorPosCallback);
        glfwSetScrollCallback(m_window, GLFWScrollCallback);
        glfwSetKeyCallback(m_window, GLFWKeyCallback);
        glfwSetCharCallback(m_window, GLFWCharCallback);
        glfwSetWindowIconifyCallback(m_window, GLFWIconifyCallback);
        // A window uncovered or resized shows its picture again, drawn or not.
        glfwSetWindowRefreshCallback(m_window, [](GLFWwindow* window) {
            if (auto* driver = static_cast<ExecutionDriver*>(glfwGetWindowUserPointer(window)))
                driver->GetApp()->MarkPictureChanged();
        });
    }
    glfwSwapInterval(0);

    m_app.SetHasGlfw(m_hasWindow);
    if (m_app.Init() != 0) return 1;
    m_app.InjectHWND(GetHWND());
    ConfigManager::SetBoolVariable("childWindow", false);
    ConfigManager::SaveConfig();
    return 0;
}

void ExecutionDriver::_Update() {
    if (m_splash) {
        m_splash->Hide();
        m_splash.reset();
    }
    if (!m_hasWindow || !m_window) return;
    const double now = glfwGetTime();
    const double seconds = m_fixedStep > 0.0 ? m_fixedStep : now - m_lastTime;
    m_lastTime = now;
    glfwPollEvents();
    // The profiler's window is fed and built here, on the thread that owns GLFW.
    Profiler::Instance().PumpWindow();
    // One delivery per press of the system-wide hot key (its grab reports presses only).
    while (m_hotKey && m_hotKey->Poll()) DeliverHotKey(m_window, GlfwCallbacks::k_profilerHotKey);
    m_app.Update(float(seconds));
    if (m_windowState.load() == EnteringForeground) {
        // The window comes back without the menus that were open when it went.
        if (Core* core = m_app.GetCorePointer())
            if (MenuStateMachine* menus = core->GetMenuStateMachine())
                while (menus->IsMenuOpen() && !menus->IsAtRootState()) menus->PopState();
        m_app.OnShow();
    }
    {
        std::lock_guard<std::mutex> lock(m_windowStateMutex);
        if (m_windowState == EnteringForeground) {
            m_windowState = RunningForeground;
            glfwShowWindow(m_window);
            glfwFocusWindow(m_window);
            // The window icon is a Windows service; the hot key is the X server's.
            if (!m_hotKey) {
                m_hotKey = std::make_unique<Platform::X11::HotKey>(Platform::X11::k_keysymP, Platform::X11::k_altMask);
                if (!m_hotKey->IsActive())
                    Print(LogWarning, "The Alt+P hot key is not available: %s", m_hotKey->Why().c_str());
            }
        }
        if (glfwWindowShouldClose(m_window) || m_windowState == EnteringBackground) {
            const bool toBackground =
                m_windowState == EnteringBackground || ConfigManager::GetBoolVariable("childWindow");
            glfwSetWindowShouldClose(m_window, GLFW_FALSE);
            glfwHideWindow(m_window);
            m_windowState = toBackground ? RunningBackground : Exiting;
        }
    }
    if (HasDrawCycle()) {
        KZ::ScreenBufferSizes sizes;
        glfwGetWindowSize(m_window, &sizes.m_windowWidth, &sizes.m_windowHeight);
        glfwGetFramebufferSize(m_window, &sizes.m_framebufferWidth, &sizes.m_framebufferHeight);
        m_app.SetScreenViewportSize(sizes);
        // Vsync paces a window that draws on demand where the display has it.
        const int interval = m_drawOnDemand ? 1 : 0;
        if (interval != m_swapInterval) {
            glfwSwapInterval(interval);
            m_swapInterval = interval;
        }
        bool drawn = true;
        if (m_drawOnDemand)
            drawn = m_app.DrawIfChanged();
        else
            m_app.DrawAll();
        if (drawn) {
            glfwSwapBuffers(m_window);
            ++m_drawnFrames;
        }
        if (m_drawOnDemand) {
            const double now = glfwGetTime();
            if (drawn) m_lastDrawn = now;
            // Blocks on their way are taken up by the frames' updates, not announced: the
            // frames keep the display's pace until they are in.
            const bool idle = now - m_lastDrawn >= k_idleAfterSeconds && !m_app.IsAwaitingData();
            PaceFrame(idle ? m_idleHz : k_paceHz);
        }
    } else {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    ++m_frames;
}

void ExecutionDriver::SetDrawOnDemand(bool onDemand) {
    m_drawOnDemand = onDemand;
    if (onDemand == m_wakerInstalled || !m_hasWindow) return;
    TaskManager& tasks = TaskManager::GetInstance();
    if (onDemand) {
        // Resolved here, on the frame thread, before any worker calls it.
        glfwPostEmptyEvent();
        tasks.SetMainThreadWaker([] { glfwPostEmptyEvent(); });
    } else {
        tasks.SetMainThreadWaker({});
    }
    m_wakerInstalled = onDemand;
}

void ExecutionDriver::PaceFrame(double hz) {
    // The period counts from the last frame's start, so that a frame that took longer than
    // it is not made later still; a window that fell behind starts counting again.
    const double period = 1.0 / hz;
    double now = glfwGetTime();
    const double due = m_paceStart + period;
    if (due <= now || due - now > period) {
        m_paceStart = now;
        return;
    }
    // Input and work handed to the frame thread wake the wait: their frame starts at once.
    // Bounded by the period.
    const TaskManager& tasks = TaskManager::GetInstance();
    while (now < due && !m_app.IsPictureMarkedChanged() && !tasks.HasMainThreadWork()) {
        glfwWaitEventsTimeout(due - now);
        now = glfwGetTime();
    }
    m_paceStart = now;
}

bool ExecutionDriver::WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [&] { return m_frames.load() >= count || !m_workerRunning; }) &&
           m_frames.load() >= count;
}

void ExecutionDriver::FrameWork(bool splash, bool autoUpdate, bool crashDumps) {
    if (m_initialised) {
        _Update();
        if (autoUpdate) _RequestUpdate();
    } else if (const int result = _Initialize(splash, crashDumps); result != 0) {
        m_initialisationResult = result;
        m_initialisationFailed = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_exit = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_initialisedMutex);
        }
        m_initialisedCondition.notify_all();
        m_idle.notify_all();
        return;
    } else {
        {
            std::lock_guard<std::mutex> lock(m_initialisedMutex);
            m_initialised = true;
        }
        m_initialisedCondition.notify_all();
        // The initialising run counts as the first frame: it asks for the next one too.
        if (autoUpdate) _RequestUpdate();
    }
    bool exiting = false;
    {
        std::lock_guard<std::mutex> lock(m_windowStateMutex);
        exiting = m_windowState == Exiting;
    }
    if (!exiting) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exit = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_initialisedMutex);
        m_initialised = true;
    }
    m_idle.notify_all();
    m_initialisedCondition.notify_all();
    m_updateRequest.notify_all();
    // The closed application is dropped here, on the thread that owns its context: its Core,
    // threads, sockets and OpenGL objects go now, and a fresh application takes its place.
    if (m_app.IsInitialised()) m_app.Free();
    if (m_window) m_app.ReleaseGLObjects();
}

void ExecutionDriver::ReleaseContextOnThisThread() {
    if (m_window && glfwGetCurrentContext() == m_window) glfwMakeContextCurrent(nullptr);
}

void ExecutionDriver::Worker() {
    for (;;) {
        if (m_exit) break;
        std::unique_lock<std::mutex> lock(m_mutex);
        bool stop = false;
        while (!m_updateRequested) {
            m_idle.notify_all();
            if (m_exit) {
                stop = true;
                break;
            }
            m_updateRequest.wait(lock);
        }
        if (stop) break;
        m_updateRequested = false;
        m_updating = true;
        lock.unlock();
        if (m_exit) {
            {
                std::lock_guard<std::mutex> relock(m_mutex);
                m_updating = false;
            }
            m_idle.notify_all();
            break;
        }
        m_work();
        {
            std::lock_guard<std::mutex> relock(m_mutex);
            m_updating = false;
        }
        m_idle.notify_all();
    }
    // The host thread frees the application later: the context must be free to move there.
    ReleaseContextOnThisThread();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workerRunning = false;
    }
    m_idle.notify_all();
}

int ExecutionDriver::_RunAsync(bool console, bool splash, bool autoUpdate, bool crashDumps) {
    if (console) CreateConsole();
    if (m_worker.joinable()) {
        QVWARN("The previous worker was not terminated");
        return 1;
    }
    m_initialised = false;
    m_initialisationFailed = false;
    m_work = [this, splash, autoUpdate, crashDumps] { FrameWork(splash, autoUpdate, crashDumps); };
    const uint64_t terminations = m_terminations.load();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workerRunning = true;
    }
    m_worker = std::thread(&ExecutionDriver::Worker, this);
    _RequestUpdate();
    std::unique_lock<std::mutex> lock(m_initialisedMutex);
    for (;;) {
        if (m_initialisationFailed) return m_initialisationResult.load();
        if (m_terminations.load() != terminations) return 1;
        if (m_initialised) return 0;
        if (m_exit) {
            m_idle.notify_all();
            return 1;
        }
        m_initialisedCondition.wait(lock);
    }
}

void ExecutionDriver::_RequestUpdate() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_updateRequested = true;
    }
    m_updateRequest.notify_all();
}

void ExecutionDriver::_Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_updateRequested || m_updating) {
        if (m_exit) {
            lock.unlock();
            _Terminate();
            return;
        }
        m_idle.wait(lock);
    }
}

void ExecutionDriver::_Terminate() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exit = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_initialisedMutex);
        m_initialised = true;
        ++m_terminations;
    }
    m_idle.notify_all();
    m_initialisedCondition.notify_all();
    m_updateRequest.notify_all();
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id()) {
            QVWARN("The execution driver can not be terminated from its own worker");
            return;
        }
        m_worker.join();
    }
    if (m_frameThread != std::this_thread::get_id()) {
        FrameThread::Release(m_frameThread);
        m_frameThread = {};
    }
    m_exit = false;
    m_initialised = false;
    m_updateRequested = false;
    m_mode = NotInitialized;
}

void ExecutionDriver::CreateConsole() {
    // A Linux process already has its terminal's standard streams: only the C++ streams are
    // reset and tied to the C ones.
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::wcin.clear();
    std::ios::sync_with_stdio(true);
}
