/*
 * Runs the usage reporter against a loopback HTTP server and checks what it keeps in the metrics
 * file and what it posts. A test first points the usage address key at its server, then constructs
 * a reporter, which picks up any earlier file and starts its upload by itself. Time advances only
 * through the seconds passed to Update, and the file is read back once the task manager is idle.
 * The keys and the task manager are shared by the whole process, so TearDown drains the tasks and
 * then resets the address.
 */
#include "usagereporter/usagereporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/fakehttpserver.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "online/urlrequest.h"
#include "taskmanager/taskmanager.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

// Applying KZ::Scramble again with the same key restores the text, so this makes the same call as
// WriteMetricsText. The bytes change in place and the length stays the same.
std::string Unscramble(std::string text) {
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Metrics);
    KZ::Scramble(text.data(), text.size(), key.c_str());
    return text;
}

std::filesystem::path MetricsPath() {
    return KZ::FileSystem::GetAbsolutePath("metrics.json", KZ::Location::ProgramData);
}

// The metrics file as JSON, after every queued save was written; null when there is none.
Json::Value ReadMetrics() {
    // Saves run as tasks, so a read before the queue is empty could find the previous contents.
    TaskManager::GetInstance().WaitUntilIdle();
    if (!std::filesystem::exists(MetricsPath())) return Json::Value();
    const std::string text = Unscramble(QvTest::ReadFileBytes(MetricsPath()));
    Json::Value value;
    ParseJSON(text.data(), text.data() + text.size(), value);
    return value;
}

void WriteMetricsText(const std::string& text) {
    std::filesystem::create_directories(MetricsPath().parent_path());
    std::string scrambled = text;
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Metrics);
    KZ::Scramble(scrambled.data(), scrambled.size(), key.c_str());
    QvTest::WriteFileBytes(MetricsPath(), scrambled);
}

class UsageReporterTest : public ::testing::Test {
protected:
    void SetUp() override { QvTest::StartTestRequestService(); }
    void TearDown() override {
        // Tasks still queued may use the service address or the scratch folder, so they finish
        // before the key is reset and the fixture is destroyed.
        TaskManager::GetInstance().WaitUntilIdle();
        KZ::Keys::Reset(KZ::Keys::Id::UsageServiceAddress);
    }
    // Points the usage service at a loopback server answering `status` to every upload.
    void Serve(int status) {
        // The handler outlives this call, so it captures `status` by value. Each call makes a new
        // server whose request count starts at zero.
        m_server = std::make_unique<FakeHttpServer>([status](const FakeRequest&) {
            FakeResponse response;
            response.status = status;
            return response;
        }, 10);
        KZ::Keys::Set(KZ::Keys::Id::UsageServiceAddress, m_server->BaseURL());
    }

    QvTest::ScratchHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
};

TEST_F(UsageReporterTest, BuildTextGivesTheBuildNumber) {
    Serve(200);
    // Only the exact word "local" gives -1. Other text gives its leading digits, so "12ab" is 12
    // and "locals", which has none, is 0.
    const std::pair<const char*, int> cases[] = {{"local", -1}, {"1234", 1234}, {"12ab", 12}, {"locals", 0}};
    for (const auto& [text, number] : cases) {
        UsageReporter reporter(text);
        EXPECT_EQ(reporter.GetSession().buildNumber, number) << text;
        // Twenty characters ending in Z fit the UTC form YYYY-MM-DDThh:mm:ssZ.
        EXPECT_EQ(reporter.GetSession().startTimeStamp.size(), 20u);
        EXPECT_EQ(reporter.GetSession().startTimeStamp.back(), 'Z');
    }
}

TEST_F(UsageReporterTest, SavesAfterMoreThanThirtySecondsWithEventsAndTimes) {
    Serve(200);
    UsageReporter reporter("77");
    // The first start has no earlier file: nothing is sent, the run is saved at once.
    Json::Value saved = ReadMetrics();
    ASSERT_TRUE(saved["sessions"].isArray());
    ASSERT_EQ(saved["sessions"].size(), 1u);
    EXPECT_EQ(saved["sessions"][0]["runtime"].asFloat(), 0.0f);
    EXPECT_TRUE(saved["sessions"][0]["events"].isObject());
    EXPECT_EQ(m_server->RequestCount(), 0);

    reporter.LogEvent("open");
    reporter.LogEvent("open");
    reporter.UpdateLogTime("cutplane", 1.5f);
    reporter.UpdateLogTime("cutplane", 2.0f);
    // 60 steps of 0.5 add up to exactly 30.0, with no float rounding. The limit is strict, so only
    // the 61st step, at 30.5, causes a save.
    for (int frame = 0; frame < 60; ++frame) reporter.Update(0.5f);
    EXPECT_EQ(ReadMetrics()["sessions"][0]["runtime"].asFloat(), 0.0f);  // exactly 30 s: not yet
    reporter.Update(0.5f);
    saved = ReadMetrics();
    // A later save replaces this run's own entry instead of appending another.
    ASSERT_EQ(saved["sessions"].size(), 1u);
    const Json::Value& run = saved["sessions"][0];
    EXPECT_EQ(run["runtime"].asFloat(), 30.5f);
    EXPECT_EQ(run["build"].asInt(), 77);
    EXPECT_EQ(run["events"]["open"].asInt(), 2);
    EXPECT_EQ(run["logtimes"]["cutplane"].asFloat(), 3.5f);
}

TEST_F(UsageReporterTest, EarlierRunsAreSentOnceAndClearedOnlyWhenAccepted) {
    for (int status : {200, 500}) {
        SCOPED_TRACE(status);
        // Without this the second round would start with the sessions left by the first.
        std::filesystem::remove(MetricsPath());
        Serve(status);
        {
            UsageReporter first("5");
            for (int frame = 0; frame < 31; ++frame) first.Update(1.0f);
        }
        ASSERT_EQ(ReadMetrics()["sessions"].size(), 1u);
        // ReadMetrics has just drained the queue, so these bytes are final. The upload body must
        // match their unscrambled text exactly.
        const std::string earlier = Unscramble(QvTest::ReadFileBytes(MetricsPath()));

        UsageReporter second("6");
        ASSERT_TRUE(QvTest::WaitFor([&] { return second.IsUploadFinished(); }, 10s));
        const auto requests = m_server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, "/serverApp/reportUsage/");
        EXPECT_EQ(requests[0].body, earlier);

        // Another 31 seconds force a save after the upload has ended, so the file shows whether
        // the earlier run was dropped.
        for (int frame = 0; frame < 31; ++frame) second.Update(1.0f);
        const Json::Value saved = ReadMetrics();
        if (status == 200) {
            ASSERT_EQ(saved["sessions"].size(), 1u);
            EXPECT_EQ(saved["sessions"][0]["build"].asInt(), 6);
        } else {
            ASSERT_EQ(saved["sessions"].size(), 2u);
            EXPECT_EQ(saved["sessions"][0]["build"].asInt(), 5);
            EXPECT_EQ(saved["sessions"][1]["build"].asInt(), 6);
        }
        EXPECT_EQ(m_server->RequestCount(), 1);
    }
}

TEST_F(UsageReporterTest, DamagedFileIsReportedSentAndReplaced) {
    // A refused upload normally keeps the earlier sessions, so finding one session below shows
    // that unreadable text is not carried over.
    Serve(500);
    WriteMetricsText("{\"sessions\": [ {\"build\": 1, ");
    // Recording starts before the reporter exists because its constructor already logs the parse
    // failure.
    QvTest::LogRecorder log;
    UsageReporter reporter("9");
    EXPECT_TRUE(log.Contains("Failed to parse log file"));
    EXPECT_TRUE(log.Contains("Any existing log data has been lost"));
    ASSERT_TRUE(QvTest::WaitFor([&] { return reporter.IsUploadFinished(); }, 10s));
    ASSERT_EQ(m_server->RequestCount(), 1);
    EXPECT_EQ(m_server->Requests()[0].body, "{\"sessions\": [ {\"build\": 1, ");
    const Json::Value saved = ReadMetrics();
    ASSERT_EQ(saved["sessions"].size(), 1u);
    EXPECT_EQ(saved["sessions"][0]["build"].asInt(), 9);
}

TEST_F(UsageReporterTest, ASilentServiceLeavesTheFileAndTheCallerFree) {
    m_server = std::make_unique<FakeHttpServer>(FakeHttpServer::SilentHandler(), 5, 30s);
    KZ::Keys::Set(KZ::Keys::Id::UsageServiceAddress, m_server->BaseURL());
    WriteMetricsText("{\"sessions\":[{\"build\":3}]}\n");
    const auto start = std::chrono::steady_clock::now();
    UsageReporter reporter("4");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);  // nothing waits for the service
    // Finished means that the attempt ended, not that it was accepted: build 3 stays first and the
    // new run follows it.
    ASSERT_TRUE(QvTest::WaitFor([&] { return reporter.IsUploadFinished(); }, 10s));
    const Json::Value saved = ReadMetrics();
    ASSERT_EQ(saved["sessions"].size(), 2u);
    EXPECT_EQ(saved["sessions"][0]["build"].asInt(), 3);
}

}  // namespace
