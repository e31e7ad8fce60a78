/*
 * Keeps the figures that workers report and runs the profiler window across two threads. The
 * figures sit behind one mutex, apart from the window's state, so a reporting worker never waits
 * on drawing. Start opens a window through the module's table and launches Run on a new thread.
 * PumpWindow then builds frames on the caller's thread and raises a counter, and Run draws
 * whenever that counter has moved. Stop reverses this in a fixed order: flag, wake, join, close.
 */
#include "debugprofiler/profiler.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugprofiler/profilerhost.h"
#include "debugprofiler/profilerwindowentry.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzdiagnostics.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/lazylibrary.h"

namespace {

// The module is looked up once and the outcome is kept in statics, so after a failure each later
// Start gets the same null and the same reason without another attempt. s_why is declared before
// s_table because the table's initialiser writes into it.
const QvProfilerWindowTable* WindowTable(std::string& why) {
    static Platform::ModuleEntry s_module(QV_PROFILER_WINDOW_MODULE, QV_PROFILER_WINDOW_ENTRY);
    static std::string s_why;
    static const QvProfilerWindowTable* const s_table = [] {
        const auto entry = s_module.As<decltype(&QvProfilerWindowEntry)>(&s_why);
        return entry ? entry() : nullptr;
    }();
    if (!s_table) why = s_why;
    return s_table;
}

}  // namespace

Profiler& Profiler::Instance() {
    static Profiler* s_instance = new Profiler();  // never destroyed: workers may report at exit
    return *s_instance;
}

// Registering a name again replaces its id list. The listed threads go back to 0 even if they had
// already reported, while ids dropped from the list keep their entries in m_threadStates.
void Profiler::RegisterThreadPool(const std::string& name, const std::vector<int>& threadIds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pools[name] = threadIds;
    for (int id : threadIds) m_threadStates[id] = 0;
}

void Profiler::SetThreadState(int threadId, uint8_t state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadStates[threadId] = state;
}

std::map<std::string, std::vector<int>> Profiler::GetPools() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pools;
}

uint8_t Profiler::GetThreadState(int threadId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_threadStates.find(threadId);
    return it == m_threadStates.end() ? 0 : it->second;
}

std::map<int, uint8_t> Profiler::GetThreadStates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadStates;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Profiler::SnapshotPools() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pools;
    pools.reserve(m_pools.size());
    for (const auto& [name, ids] : m_pools) {
        std::vector<uint8_t> states;
        states.reserve(ids.size());
        // emplace leaves an existing state alone and inserts 0 otherwise. With ids {7, 9} and only
        // 7 recorded, as 1, the result is {1, 0} and 9 gains an entry.
        for (int id : ids) states.push_back(m_threadStates.emplace(id, 0).first->second);
        pools.emplace_back(name, std::move(states));
    }
    return pools;
}

const char* Profiler::DefaultLayout() {
    return "\n"
           "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n"
           "[Window][Stats]\nPos=25,34\nSize=650,227\nCollapsed=0\n\n"
           "[Window][Graphs]\nPos=699,35\nSize=1084,803\nCollapsed=0\n\n"
           "[Window][Threadpool LZ4 Compression ]\nPos=27,278\nSize=297,298\nCollapsed=0\n\n"
           "[Window][Threadpool Project IO ]\nPos=343,277\nSize=183,96\nCollapsed=0\n\n"
           "[Window][Threadpool ConversionDriver ]\nPos=25,594\nSize=300,298\nCollapsed=0\n";
}

bool Profiler::PrepareSettingsFile(const std::string& path) {
    std::string old;
    {
        // A file that cannot be read counts as empty.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            old = content.str();
        }
    }
    // Opening with trunc empties the file, so the old content must be in memory by now.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << DefaultLayout() << '\n' << old;
    // Flushing here makes a failed write, such as on a full disk, show in the result instead of
    // passing unnoticed in the destructor.
    return static_cast<bool>(out.flush());
}

std::string Profiler::PrepareSettingsFile() {
    static const std::string s_path =
        KZ::FileSystem::GetAbsolutePath("imgui.ini", KZ::Location::LocalAppData).string();
    // The configuration folder may not exist yet in a fresh home.
    std::error_code error;
    // The error_code overload does not throw; a folder that could not be made shows up as an
    // unwritable file in the next step.
    std::filesystem::create_directories(std::filesystem::path(s_path).parent_path(), error);
    if (!PrepareSettingsFile(s_path)) Print(LogWarning, "Profiler: the settings file %s cannot be written", s_path.c_str());
    return s_path;
}

bool Profiler::Start() {
    Stop();
    std::string why;
    const QvProfilerWindowTable* table = WindowTable(why);
    if (!table) {
        Print(LogError, "Profiler: the window module cannot be opened: %s", why.c_str());
        return false;
    }
    // Zeroed, so it prints as an empty string if open leaves no reason.
    char reason[256] = {};
    void* window = table->open(&ProfilerHost::Instance(), reason);
    if (!window) {
        Print(LogError, "Profiler: %s", reason);
        return false;
    }
    m_table = table;
    m_window = window;
    {
        // Stop has left m_closing true. It must be cleared before the thread exists, or Run would
        // leave its loop at once.
        std::lock_guard<std::mutex> lock(m_windowMutex);
        m_closing = false;
        m_builtFrames = 0;
    }
    m_renderedFrames = 0;
    // The table and window are captured by value, so the thread never reads m_table or m_window,
    // which no lock guards.
    m_thread = std::make_shared<std::thread>([this, table, window] { Run(table, window); });
    return true;
}

// If the renderer cannot start, the loop is skipped but endRendering still runs, and the window
// stays open until Stop.
void Profiler::Run(const QvProfilerWindowTable* table, void* window) {
    const bool ready = table->beginRendering(window) != 0;
    if (!ready) Print(LogError, "Profiler: the window's OpenGL renderer could not start");
    std::unique_lock<std::mutex> lock(m_windowMutex);
    uint64_t drawn = 0;
    while (ready && !m_closing) {
        m_windowWake.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return m_closing || m_builtFrames != drawn; });
        if (m_closing || m_builtFrames == drawn) continue;
        // Takes the counter's value instead of adding one: if 3 was drawn and the counter stands
        // at 5, a single draw catches up.
        drawn = m_builtFrames;
        // Drawing happens unlocked, so PumpWindow can count a frame and Stop can set m_closing
        // meanwhile.
        lock.unlock();
        table->renderFrame(window);
        ++m_renderedFrames;
        lock.lock();
    }
    lock.unlock();
    table->endRendering(window);
}

void Profiler::PumpWindow() {
    if (!m_window) return;
    if (m_table->shouldClose(m_window)) {
        Stop();
        return;
    }
    if (m_table->buildFrame(m_window)) {
        {
            // Counting under the lock keeps the change from slipping between Run's test and its
            // sleep, where the notification would be lost.
            std::lock_guard<std::mutex> lock(m_windowMutex);
            ++m_builtFrames;
        }
        m_windowWake.notify_one();
    }
}

void Profiler::Stop() {
    if (m_thread && m_thread->get_id() == std::this_thread::get_id()) {
        Print(LogError, "Profiler: the window's own thread cannot stop it");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_windowMutex);
        m_closing = true;
    }
    m_windowWake.notify_all();
    if (m_thread && m_thread->joinable()) m_thread->join();
    m_thread.reset();
    // Only after the join, since the thread uses the window until endRendering returns. Without a
    // window this is skipped, so Stop may be called repeatedly.
    if (m_window) m_table->close(m_window);
    m_window = nullptr;
}

void InstallProfilerSink() {
    KZ::Diagnostics::Sink sink;
    sink.setThreadState = [](uint32_t id, uint8_t state) {
        // The unsigned id becomes the int key that the pools' id lists use.
        Profiler::Instance().SetThreadState(static_cast<int>(id), state);
    };
    sink.setReservedBytes = [](uint64_t bytes) { Profiler::Instance().SetReservedBytes(bytes); };
    sink.setCacheLimitBytes = [](uint64_t bytes) { Profiler::Instance().SetCacheLimitBytes(bytes); };
    sink.registerThreadPool = [](const std::string& name, const std::vector<int>& ids) {
        Profiler::Instance().RegisterThreadPool(name, ids);
    };
    KZ::Diagnostics::SetSink(sink);
}
