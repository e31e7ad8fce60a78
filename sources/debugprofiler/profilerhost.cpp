/*
 * Answers the window module's requests by gathering figures from the statistics, the system and
 * the profiler, and by passing log calls on to the log buffer. It holds no data of its own:
 * figures and pools are returned as fresh copies, while the log is lent to a visitor without
 * copying.
 */
#include "debugprofiler/profilerhost.h"

#include <unistd.h>

#include <cstdio>

#include "debugprofiler/logbuffer.h"
#include "debugprofiler/profiler.h"
#include "kzframework/kzstatistics.h"
#include "platform/memorystatus.h"

ProfilerHost& ProfilerHost::Instance() {
    static ProfilerHost* s_host = new ProfilerHost();
    return *s_host;
}

// The statm fields count pages, so 5000 resident and 2000 shared pages of 4096 bytes give 3000 *
// 4096 = 12288000. The result is 0 when the file cannot be read.
uint64_t ProfilerHost::PrivateBytes() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    unsigned long long size = 0, resident = 0, shared = 0;
    const int read = std::fscanf(file, "%llu %llu %llu", &size, &resident, &shared);
    std::fclose(file);
    // The values are unsigned: a shared count above the resident one would wrap to a huge figure.
    if (read != 3 || shared > resident) return 0;
    return (resident - shared) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The values are read one after another, not as one snapshot. The vram fields are not set here and
// stay 0.
ProfilerFigures ProfilerHost::GetFigures() {
    ProfilerFigures figures;
    const KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    figures.drawCalls = statistics.GetLastFrameDrawCalls();
    figures.triangles = statistics.GetLastFrameTriangles();
    figures.fps = statistics.GetFPS();
    const Platform::MemoryStatus memory = Platform::GetSystemMemoryStatus();
    figures.ramFree = memory.freePhysical;
    figures.ramTotal = memory.totalPhysical;
    figures.privateBytes = PrivateBytes();
    figures.reservedBytes = Profiler::Instance().GetReservedBytes();
    figures.cacheLimitBytes = Profiler::Instance().GetCacheLimitBytes();
    return figures;
}

std::vector<ProfilerPoolView> ProfilerHost::GetPools() {
    std::vector<ProfilerPoolView> pools;
    for (auto& [name, states] : Profiler::Instance().SnapshotPools()) pools.push_back({name, std::move(states)});
    return pools;
}

void ProfilerHost::SetLogFilter(const char* filter) { LogBuffer::Instance().SetFilter(filter ? filter : ""); }

void ProfilerHost::ClearLog() { LogBuffer::Instance().Clear(); }

// text and lines are passed on as pointers, so a visitor must copy whatever it needs after it
// returns.
void ProfilerHost::VisitLog(const std::function<void(const ProfilerLogView&)>& visitor) {
    LogBuffer::Instance().Visit([&](const LogBuffer::View& view) {
        ProfilerLogView shown;
        shown.text = view.text;
        shown.size = view.size;
        shown.filtered = view.filtered;
        shown.lines = view.lines;
        shown.scrollToBottom = view.scrollToBottom;
        visitor(shown);
    });
}

// Not a plain getter: each call rewrites the settings file before returning its path.
std::string ProfilerHost::GetSettingsPath() { return Profiler::PrepareSettingsFile(); }
