#pragma once
// The debug profiler: the figures workers report (thread pools and states, the memory
// budget's reserved total and limit) and the window that shows them with the log. The window
// lives in a module opened by the first Start, is made and fed input on the thread that
// initialised GLFW (Start, Stop and PumpWindow run there) and is drawn on its own thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct QvProfilerWindowTable;

class Profiler {
public:
    static Profiler& Instance();

    void RegisterThreadPool(const std::string& name, const std::vector<int>& threadIds);
    void SetThreadState(int threadId, uint8_t state);
    void SetReservedBytes(uint64_t bytes) { m_reservedBytes.store(bytes, std::memory_order_relaxed); }
    void SetCacheLimitBytes(uint64_t bytes) { m_cacheLimitBytes.store(bytes, std::memory_order_relaxed); }
    // Other names the same figures go by.
    void SetRamReserved(uint64_t bytes) { SetReservedBytes(bytes); }
    void SetCacheSizeReserved(uint64_t bytes) { SetCacheLimitBytes(bytes); }

    uint64_t GetReservedBytes() const { return m_reservedBytes.load(std::memory_order_relaxed); }
    uint64_t GetCacheLimitBytes() const { return m_cacheLimitBytes.load(std::memory_order_relaxed); }
    std::map<std::string, std::vector<int>> GetPools() const;
    // The state of a thread; 0 (waiting) for a thread that never reported.
    uint8_t GetThreadState(int threadId) const;
    std::map<int, uint8_t> GetThreadStates() const;
    // Each pool in name order with the states of its threads in list order; a registered
    // thread that never reported is entered as waiting.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> SnapshotPools();

    // ---- the window; on the thread that initialised GLFW --------------------------------
    // Closes a window that is open (joining its thread), then opens a new one. False (logged)
    // when the module or the window cannot be had.
    bool Start();
    // Asks the window to close, joins its thread and destroys the window. Called from the
    // window's own thread it refuses (that join could never end).
    void Stop();
    // Once a frame: builds the window's next frame, or closes it when the user asked to.
    void PumpWindow();
    bool HasWindow() const { return m_window != nullptr; }
    // Frames the window's thread has drawn since it started.
    uint64_t GetRenderedFrames() const { return m_renderedFrames.load(); }

    // The settings file "imgui.ini" of the user-configuration folder, holding the default
    // placement of the windows ahead of what was saved there before (a later entry wins).
    static std::string PrepareSettingsFile();
    // The same for a given path; false when it cannot be written.
    static bool PrepareSettingsFile(const std::string& path);
    // The default placement text (389 characters).
    static const char* DefaultLayout();

private:
    Profiler() = default;
    void Run(const QvProfilerWindowTable* table, void* window);

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<int>> m_pools;
    std::map<int, uint8_t> m_threadStates;
    std::atomic<uint64_t> m_reservedBytes{0};
    std::atomic<uint64_t> m_cacheLimitBytes{0};

    std::shared_ptr<std::thread> m_thread;
    void* m_window = nullptr;
    const QvProfilerWindowTable* m_table = nullptr;
    std::mutex m_windowMutex;
    std::condition_variable m_windowWake;
    bool m_closing = false;
    uint64_t m_builtFrames = 0;
    std::atomic<uint64_t> m_renderedFrames{0};
};

// The foundation reports its figures (thread states, reserved bytes, pools) through its
// diagnostics sink; this routes them to the profiler. The application calls it at start.
void InstallProfilerSink();
