#pragma once
// What the profiler's window reads of the engine: the frame's figures, the pools and the log.
#include "debugprofiler/profilerwindowentry.h"

class ProfilerHost final : public ProfilerWindowHost {
public:
    static ProfilerHost& Instance();

    ProfilerFigures GetFigures() override;
    std::vector<ProfilerPoolView> GetPools() override;
    void SetLogFilter(const char* filter) override;
    void ClearLog() override;
    void VisitLog(const std::function<void(const ProfilerLogView&)>& visitor) override;
    std::string GetSettingsPath() override;

    // The process's own (private) memory in bytes: resident pages not shared with others.
    static uint64_t PrivateBytes();
};
