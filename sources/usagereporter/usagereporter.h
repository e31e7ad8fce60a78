#pragma once
// Records how the application is used during one run, keeps earlier runs in the scrambled
// local file "metrics.json" (program data) and sends that file to the usage service once
// per start; the file is removed only when the service accepted it.
#include <atomic>
#include <map>
#include <memory>
#include <string>

class UsageReporter {
public:
    struct Session {
        int buildNumber = 0;  // -1 for the build "local"
        float runTime = 0.0f;
        std::string startTimeStamp;  // UTC, "%Y-%m-%dT%TZ"
        std::map<std::string, float> logTimes;
        std::map<std::string, int> events;
    };

    // Loads and uploads the file of earlier runs when there is one, then saves.
    explicit UsageReporter(const std::string& build);
    // Does not save: the last seconds of a run may be missing from the file.
    ~UsageReporter();
    UsageReporter(const UsageReporter&) = delete;
    UsageReporter& operator=(const UsageReporter&) = delete;

    // Frame thread only (no lock).
    void LogEvent(const std::string& name);
    void UpdateLogTime(const std::string& name, float seconds);
    // Adds the frame time; saves once more than 30 unsaved seconds gathered.
    void Update(float seconds);

    Session& GetSession() { return m_session; }
    // True once the upload of this start has its answer (or there was nothing to send).
    bool IsUploadFinished() const;

    struct Shared;

private:
    void LoadMetrics();
    void UploadMetrics();
    void SaveMetrics();

    Session m_session;
    std::shared_ptr<Shared> m_shared;
    float m_unsavedTime = 0.0f;
};
