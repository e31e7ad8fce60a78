#pragma once
// The entry of the profiler window module libqvistor-imgui.so: the profiler's window, its
// Dear ImGui context and panels. Opened by the first Alt+P, so that no other start maps ImGui.
// The module calls nothing of the engine by name: it reads the figures and the log through the
// host interface below, whose functions the engine implements.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define QV_PROFILER_WINDOW_ENTRY "QvProfilerWindowEntry"

// What the panels show, read by the host on the thread that builds the frame.
struct ProfilerFigures {
    int drawCalls = 0;
    int64_t triangles = 0;
    float fps = 0.0f;
    int vramFreeKb = 0;
    int vramTotalKb = 0;
    uint64_t ramFree = 0;
    uint64_t ramTotal = 0;
    uint64_t privateBytes = 0;
    uint64_t reservedBytes = 0;
    uint64_t cacheLimitBytes = 0;
};

struct ProfilerPoolView {
    std::string name;
    // Thread states in list order (0 waiting, 1 working, 2 throttled).
    std::vector<uint8_t> states;
};

// The log as the "Logs" window shows it: the text and the line ranges to show, under the
// log's lock for as long as the visitor runs.
struct ProfilerLogView {
    const char* text = nullptr;
    size_t size = 0;
    // Without a filter the whole text is shown and `lines` is empty.
    bool filtered = false;
    // [begin, end) offsets of the lines that pass.
    const std::vector<std::pair<uint32_t, uint32_t>>* lines = nullptr;
    bool scrollToBottom = false;
};

// The thread buttons of a pool of n form rows of k, k the integer part of the square root of
// n: whether button i (from 0) ends its row.
inline int ProfilerButtonsPerRow(int n) {
    int k = 1;
    while ((k + 1) * (k + 1) <= n) ++k;
    return k;
}
inline bool ProfilerButtonEndsRow(int i, int n) {
    const int k = ProfilerButtonsPerRow(n);
    return i % k == k - 1;
}

class ProfilerWindowHost {
public:
    virtual ProfilerFigures GetFigures() = 0;
    virtual std::vector<ProfilerPoolView> GetPools() = 0;
    virtual void SetLogFilter(const char* filter) = 0;
    virtual void ClearLog() = 0;
    virtual void VisitLog(const std::function<void(const ProfilerLogView&)>& visitor) = 0;
    // The settings file ImGui reads and writes, already holding the default layout.
    virtual std::string GetSettingsPath() = 0;

protected:
    ~ProfilerWindowHost() = default;
};

extern "C" {

struct QvProfilerWindowTable {
    // On the thread that initialised GLFW: the window (1800 x 950, "Qvistor profiler"), the
    // ImGui context with its GLFW binding and callbacks. Null with the reason in `why` (256 bytes).
    void* (*open)(ProfilerWindowHost* host, char* why);
    // On the window's own thread: takes the window's context and prepares the renderer.
    int (*beginRendering)(void* window);
    // On the GLFW thread: one frame of panels, unless the renderer is busy with the last one
    // (then nothing, and 0). 1 when a frame was built.
    int (*buildFrame)(void* window);
    // On the window's own thread: draws the last built frame and swaps.
    void (*renderFrame)(void* window);
    void (*endRendering)(void* window);
    int (*shouldClose)(void* window);
    // On the GLFW thread, after the window's thread has ended: detaches the callbacks and
    // destroys the context and the window.
    void (*close)(void* window);
};

__attribute__((visibility("default"))) const QvProfilerWindowTable* QvProfilerWindowEntry(void);
}
