/*
 * Runs the version checker against local fake HTTP servers and checks the state it settles in. The
 * order matters in each test: the server starts, its address goes into the update service key, and
 * only then is a checker constructed, since construction sends the version request. The answer
 * arrives later, so tests poll until the state leaves NoAnswer. When a newer version is reported,
 * a second request fetches the installer's name.
 */
#include "online/versionchecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/fakehttpserver.h"
#include "kzframework/kzkeys.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

class VersionCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { QvTest::StartTestRequestService(); }
    // The key is global and outlives the test; without the reset, later code would be sent to the
    // port of a server that is gone.
    void TearDown() override { KZ::Keys::Reset(KZ::Keys::Id::UpdateServiceAddress); }
};

TEST_F(VersionCheckerTest, AnswersLeadToTheirFinalState) {
    struct Case {
        const char* build;
        FakeResponse latest;
        int state;
    };
    // This answer drops the connection, so the checker gets no HTTP response to read.
    FakeResponse close;
    close.behaviour = FakeResponse::Behaviour::Close;
    // The body would announce an update, but its content type is not JSON, so the version must be
    // ignored.
    FakeResponse plain;
    plain.body = "{\"version\":\"1500\"}";
    plain.headers = {{"Content-Type", "text/plain"}};
    // An update needs a version above the build: 1500 against 1499 is one, 1500 against 1500 is
    // not. A missing member, a bare array and a cut-off body end in NoVersion. An object in place
    // of the number still counts as a version being present, but leads to UpToDate.
    const Case cases[] = {
        {"1499", FakeResponse::Json(200, "{\"version\":\"1500\"}"), VersionChecker::UpdateAvailable},
        {"1499", FakeResponse::Json(200, "{\"version\":1500}"), VersionChecker::UpdateAvailable},
        {"1500", FakeResponse::Json(200, "{\"version\":1500}"), VersionChecker::UpToDate},
        {"local", FakeResponse::Json(200, "{\"version\":99999999}"), VersionChecker::UpToDate},
        {"1499", FakeResponse::Json(200, "{\"other\":1}"), VersionChecker::NoVersion},
        {"1499", FakeResponse::Json(200, "[1500]"), VersionChecker::NoVersion},
        {"1499", FakeResponse::Json(200, "{\"version\":"), VersionChecker::NoVersion},
        {"1499", FakeResponse::Json(200, "{\"version\":{\"a\":1}}"), VersionChecker::UpToDate},
        {"1499", plain, VersionChecker::NoVersion},
        {"1499", close, VersionChecker::NoVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " " + c.latest.body);
        // The handler holds a reference to the table row, which outlives the server. It answers
        // the installer path itself and gives the row's answer for other paths.
        FakeHttpServer server(
            [&c](const FakeRequest& request) {
                if (request.path == "/serverApp/getInstallerName/")
                    return FakeResponse::Json(200, "{\"fileName\":\"QvistorSetup-1500.exe\"}");
                return c.latest;
            },
            5);
        KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, server.BaseURL());
        VersionChecker checker(c.build);
        ASSERT_TRUE(QvTest::WaitFor([&] { return checker.IsUpdateAvailable() != VersionChecker::NoAnswer; }, 10s));
        EXPECT_EQ(checker.IsUpdateAvailable(), c.state);
        const auto requests = server.Requests();
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/serverApp/latestVersion/");
        // The row with the build "local" is covered as well, since the expected number is taken
        // from the checker and not from the text.
        EXPECT_EQ(requests[0].query, "version=" + std::to_string(checker.GetBuildNumber()));
        if (c.state == VersionChecker::UpdateAvailable) {
            EXPECT_EQ(checker.GetUpdateInstallerName(), "QvistorSetup-1500.exe");
            // There is no further wait before these checks, so UpdateAvailable may be reported
            // only once the installer's name has arrived. In the other states the name stays
            // empty.
            EXPECT_EQ(requests.size(), 2u);
        } else {
            EXPECT_EQ(checker.GetUpdateInstallerName(), "");
        }
    }
}

// 2147483647 is the largest 32-bit int, so no version that fits an int can be newer and a local
// build is not offered an update.
TEST_F(VersionCheckerTest, LocalBuildAsksWithTheLargestNumber) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::Json(200, "{}"); }, 5);
    KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, server.BaseURL());
    VersionChecker checker("local");
    EXPECT_TRUE(checker.IsLocalBuild());
    EXPECT_EQ(checker.GetBuildNumber(), 2147483647);
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
    EXPECT_EQ(server.Requests()[0].query, "version=2147483647");
    EXPECT_EQ(VersionChecker("1234").GetBuildNumber(), 1234);
}

TEST_F(VersionCheckerTest, ACheckerMayGoBeforeItsAnswerArrives) {
    FakeHttpServer server(FakeHttpServer::SilentHandler(), 5, 30s);
    KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, server.BaseURL());
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope destroys the checker while its request is still open. The server keeps
        // silent for up to 30 s, so finishing in under 1 s shows that the destructor does not wait
        // for the transfer.
        VersionChecker checker("1");
        EXPECT_EQ(checker.IsUpdateAvailable(), VersionChecker::NoAnswer);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // The service never answers; the transfer ends on its own and the pool still serves.
    FakeHttpServer good([](const FakeRequest&) { return FakeResponse::Json(200, "{\"version\":1}"); }, 5);
    KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, good.BaseURL());
    VersionChecker next("1");
    ASSERT_TRUE(QvTest::WaitFor([&] { return next.IsUpdateAvailable() != VersionChecker::NoAnswer; }, 10s));
    // Version 1 equals build 1, so a working pool leads to UpToDate.
    EXPECT_EQ(next.IsUpdateAvailable(), VersionChecker::UpToDate);
}

// The prompt does not depend on the version answer: the server's empty object names no version,
// and the dialog is asked for before that answer is awaited.
TEST_F(VersionCheckerTest, UpdatePromptIsAskedUntilSuppressed) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::Json(200, "{}"); }, 5);
    KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, server.BaseURL());
    VersionChecker checker("1");
    {
        // The script answers the dialog with 1, which AskShouldUpdate reports as 7. Each script
        // keeps its own record, so the second one below starts empty.
        QvTest::DialogScript script([](const Platform::DialogRequest&) { return 1; });
        EXPECT_EQ(checker.AskShouldUpdate(), 7);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].title, "Update Available");
        EXPECT_EQ(script.Requests()[0].text,
                  "A new version of Qvistor is available. Would you like to install it now?");
        EXPECT_EQ(script.Requests()[0].type, 0x44u);
    }
    // Suppression is kept outside the checker and would carry over to other tests, so it is
    // switched off again below. While it is on, the call returns 1 without opening a dialog.
    Platform::SetMessageBoxSuppressed("QvistorUpdate0", true);
    {
        QvTest::DialogScript script;
        EXPECT_EQ(checker.AskShouldUpdate(), 1);
        EXPECT_TRUE(script.Requests().empty());
    }
    Platform::SetMessageBoxSuppressed("QvistorUpdate0", false);
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
}

}  // namespace
