#include "usagereporter/usagereporter.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <json/writer.h>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "online/curlinstance.h"
#include "taskmanager/taskmanager.h"

namespace {

const char* const k_metricsFile = "metrics.json";
constexpr float k_saveInterval = 30.0f;

}  // namespace

// What the save tasks and the upload callback share with the reporter; they may outlive it.
struct UsageReporter::Shared {
    std::mutex mutex;
    Json::Value report{Json::objectValue};
    uint64_t nextSave = 0;
    uint64_t lastWritten = 0;
    std::atomic<bool> uploadFinished{true};
};

namespace {

std::string ReadMetricsText() {
    KZ::FileHandle file = KZ::FileSystem::OpenFile(k_metricsFile, KZ::IFile::FILE_READ, KZ::Location::ProgramData);
    if (!file.Valid()) return {};
    std::string text = file.ReadAll();
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Metrics);
    KZ::Scramble(text.data(), text.size(), key.c_str());
    return text;
}

Json::Value RunObject(const UsageReporter::Session& session) {
    Json::Value run(Json::objectValue);
    run["build"] = session.buildNumber;
    run["events"] = Json::Value(Json::objectValue);
    for (const auto& [name, count] : session.events) run["events"][name] = count;
    run["logtimes"] = Json::Value(Json::objectValue);
    for (const auto& [name, seconds] : session.logTimes) run["logtimes"][name] = seconds;
    run["runtime"] = session.runTime;
    run["timestamp"] = session.startTimeStamp;
    return run;
}

// Earlier runs plus this one, indented, scrambled, written through a temporary file.
void WriteMetrics(UsageReporter::Shared& shared, const Json::Value& run, uint64_t sequence) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Saves may finish out of order on the pool; an older state never replaces a newer one.
    if (sequence < shared.lastWritten) return;
    shared.lastWritten = sequence;
    Json::Value report = shared.report;
    if (!report.isObject()) report = Json::Value(Json::objectValue);
    if (!report["sessions"].isArray()) report["sessions"] = Json::Value(Json::arrayValue);
    report["sessions"].append(run);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    std::string text = Json::writeString(builder, report) + "\n";
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Metrics);
    KZ::Scramble(text.data(), text.size(), key.c_str());
    const auto path = KZ::FileSystem::GetAbsolutePath(k_metricsFile, KZ::Location::ProgramData);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (KZ::FileSystem::WriteFileReplacing(path, text.data(), text.size()))
        KZ::FileSystem::GrantAllUsersFilePermission(path);
}

}  // namespace

UsageReporter::UsageReporter(const std::string& build) : m_shared(std::make_shared<Shared>()) {
    m_session.buildNumber = build == "local" ? -1 : std::atoi(build.c_str());
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%TZ", &utc);
    m_session.startTimeStamp = stamp;
    if (KZ::FileSystem::IsFile(k_metricsFile, KZ::Location::ProgramData)) {
        LoadMetrics();
        UploadMetrics();
    }
    SaveMetrics();
}

UsageReporter::~UsageReporter() = default;

void UsageReporter::LogEvent(const std::string& name) { ++m_session.events[name]; }

void UsageReporter::UpdateLogTime(const std::string& name, float seconds) { m_session.logTimes[name] += seconds; }

void UsageReporter::Update(float seconds) {
    m_session.runTime += seconds;
    m_unsavedTime += seconds;
    if (m_unsavedTime > k_saveInterval) SaveMetrics();
}

bool UsageReporter::IsUploadFinished() const { return m_shared->uploadFinished.load(); }

void UsageReporter::LoadMetrics() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    const std::string text = ReadMetricsText();
    std::string errors;
    Json::Value report;
    const bool parsed = ParseJSON(text.data(), text.data() + text.size(), report, &errors);
    if (!parsed || !report.isObject()) {
        QVWARN("Failed to parse log file: %s", errors.c_str());
        QVWARN("Any existing log data has been lost");
        report = Json::Value(Json::objectValue);
    }
    m_shared->report = report;
}

void UsageReporter::UploadMetrics() {
    auto request = URLRequest::Create();
    request->SetMethod(URLRequest::POST);
    request->SetURL(WithoutTrailingSlash(KZ::Keys::Get(KZ::Keys::Id::UsageServiceAddress)) + "/serverApp/reportUsage/");
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        request->SetData(ReadMetricsText());
    }
    std::weak_ptr<Shared> weak = m_shared;
    m_shared->uploadFinished.store(false);
    request->SetResponseCallback([weak](URLResponsePtr response) {
        auto shared = weak.lock();
        if (!shared) return;
        // Only an accepted report leaves the file; anything else sends it again next start.
        if (response->GetHTTPCode() == 200 && response->HasSucceeded()) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->report = Json::Value(Json::objectValue);
            KZ::FileSystem::Delete(k_metricsFile, KZ::Location::ProgramData);
        }
        shared->uploadFinished.store(true);
    });
    CurlInstance::GetInstance().AddRequest(request);
}

void UsageReporter::SaveMetrics() {
    Json::Value run;
    uint64_t sequence = 0;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        run = RunObject(m_session);
        sequence = ++m_shared->nextSave;
    }
    m_unsavedTime = 0.0f;
    std::shared_ptr<Shared> shared = m_shared;
    TaskManager::GetInstance().AddTask(std::make_unique<Task>(
        [shared, run = std::move(run), sequence] { WriteMetrics(*shared, run, sequence); }, std::function<void()>(),
        "Save usage metrics"));
}
