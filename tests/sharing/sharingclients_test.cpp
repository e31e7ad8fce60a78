/*
 * Runs the presentation and project clients against a loopback HTTP server and checks both what
 * they return and what the server received. SharingService points the address and token keys at a
 * FakeHttpServer that answers through Service, so a client call ends in that function and the test
 * then reads the recorded request back. The keys are shared through KZ::Keys rather than handed to
 * the clients, so the service object has to exist before a client is used and puts the keys back
 * when it goes.
 */
#include "sharing/presentationsdatasupplier.h"
#include "sharing/viewdatasupplier.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzframework/kzcommon.h"
#include "kzframework/kzkeys.h"
#include "support/fakehttpserver.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace fs = std::filesystem;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

namespace {

// The body holds a comment, which strict JSON forbids, and gives dataSize as text. The checks on
// entry 42 pass only if the client accepts both and turns "12.5" into 12.5f.
const std::string k_entry =
    R"({"id": 42, "title": "Neurons", "author": "Ada", "date_submitted": "2026-01-02", "description": "A talk",
        "hyperlink": "http://files/talk.qvp", "thumbnailUrl": "http://files/t.png", "is_active": true,
        /* kept by the service */ "dataSize": "12.5"})";

// The sharing service, a file host and a few misbehaving links on one loopback server.
FakeResponse Service(const FakeRequest& request) {
    const std::string& p = request.path;
    if (request.method == "GET") {
        if (p == "/presentation/42" || p == "/project/42") return FakeResponse::Json(200, k_entry);
        if (p == "/presentation/5")
            return FakeResponse::Json(200, R"({"id": 5, "title": "Old", "is_active": false})");
        if (p == "/presentation/6")
            return FakeResponse::Json(200, R"({"id": 6, "title": "Sized", "is_active": true, "dataSize": ""})");
        if (p == "/presentation/8") return FakeResponse::Json(200, "<html>not json</html>");
        // The fields have the wrong types: text for the id, a number for the title, 1 for the
        // flag. The client has to take this as no entry instead of failing on a conversion.
        if (p == "/presentation/9")
            return FakeResponse::Json(200, R"({"id": "x9", "title": 3, "is_active": 1, "dataSize": "lots"})");
        // Above 2147483647, so the id does not fit a 32-bit int; the record must stay empty rather
        // than carry a truncated id.
        if (p == "/presentation/10")
            return FakeResponse::Json(200, R"({"id": 99999999999, "title": "Big", "is_active": true})");
        // The path is compared in its escaped form, so a link sent with a bare space would fall
        // through to the 404 below.
        if (p == "/files/my%20talk.qvp") {
            FakeResponse file;
            file.body = std::string(300000, 'q');
            return file;
        }
        // Announces 2500000 bytes but sends 100000, so the right size can come only from the
        // header, not from counting what arrives.
        if (p == "/files/announced") {
            FakeResponse raw;
            raw.behaviour = FakeResponse::Behaviour::Raw;
            raw.body = "HTTP/1.1 200 OK\r\nContent-Length: 2500000\r\n\r\n" + std::string(100000, 'x');
            return raw;
        }
        // Neither answer has a Content-Length; the closed connection marks the end of the body.
        // One is 100 bytes and the other 4000000, so the refusal is checked for a short and a long
        // body.
        if (p == "/files/unannounced" || p == "/files/endless") {
            FakeResponse raw;
            raw.behaviour = FakeResponse::Behaviour::Raw;
            raw.body = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                       std::string(p == "/files/endless" ? 4000000 : 100, 'b');
            return raw;
        }
        if (p == "/silent") return FakeResponse::Acting(FakeResponse::Behaviour::Silent);
        return FakeResponse::Json(404, "{}");
    }
    // Submissions need no token. This has to stand before the next branch, which would answer them
    // with 401; the exact comparison keeps paths with an id, such as /presentation/7, out of it.
    if (request.method == "POST" && (p == "/presentation/" || p == "/project/")) return FakeResponse::Json(201, "{}");
    if (request.method == "POST" || request.method == "DELETE") {
        const auto auth = request.headers.find("authorization");
        if (auth == request.headers.end() || auth->second != "Bearer tok-123") return FakeResponse::Json(401, "{}");
        // The token is checked first, so a bad one gives 401 whatever the id. With a good one, an
        // id of 404 plays the entry that does not exist.
        return FakeResponse::Json(p.find("/404") != std::string::npos ? 404 : 200, "{}");
    }
    // A HEAD request would end here, so the announced size of a link can be learned only by a GET.
    return FakeResponse::Json(405, "{}");
}

// Lives for one test. The server is built in the initialiser list because the constructor's body
// needs its base URL for the keys; the destructor stops the server and then resets all four keys,
// so neither address nor token reaches the next test.
class SharingService {
public:
    SharingService() : m_server(Service) {
        QvTest::StartTestRequestService();
        // The addresses end in a slash, and the targets expected below, such as /presentation/42,
        // show that it must not be doubled.
        for (auto id : {KZ::Keys::Id::PresentationServiceAddress, KZ::Keys::Id::ProjectServiceAddress})
            KZ::Keys::Set(id, m_server.BaseURL() + "/");
        for (auto id : {KZ::Keys::Id::PresentationServiceToken, KZ::Keys::Id::ProjectServiceToken})
            KZ::Keys::Set(id, "tok-123");
    }
    ~SharingService() {
        m_server.Stop();
        for (auto id : {KZ::Keys::Id::PresentationServiceAddress, KZ::Keys::Id::ProjectServiceAddress,
                        KZ::Keys::Id::PresentationServiceToken, KZ::Keys::Id::ProjectServiceToken})
            KZ::Keys::Reset(id);
    }
    std::string Base() const { return m_server.BaseURL(); }
    // Returns a copy, so a list taken earlier does not grow; tests ask again after a client call.
    // The oldest request comes first.
    std::vector<FakeRequest> Requests() const { return m_server.Requests(); }

private:
    FakeHttpServer m_server;
};

}  // namespace

// Entries: filled only from an active entry answered with 200; every other answer leaves the
// record value-initialised.
TEST(SharingClients, EntriesFillOnlyFromActiveAnswers) {
    SharingService service;
    PresentationsDataSupplier presentations;
    const PresentationEntry e = presentations.GetPresentation(42);
    EXPECT_EQ(e.id, 42);
    EXPECT_EQ(e.title, "Neurons");
    EXPECT_EQ(e.author, "Ada");
    EXPECT_EQ(e.creationDateString, "2026-01-02");
    EXPECT_EQ(e.description, "A talk");
    EXPECT_EQ(e.dataURL, "http://files/talk.qvp");
    EXPECT_EQ(e.thumbnailURL, "http://files/t.png");
    EXPECT_TRUE(e.published);
    EXPECT_FLOAT_EQ(e.dataSizeMB, 12.5f);

    // Four causes with one outcome: 404 is an error status, 5 is inactive, 8 is not JSON and 10
    // has an id out of range.
    for (int id : {404, 5, 8, 10}) {
        SCOPED_TRACE(id);
        const PresentationEntry empty = presentations.GetPresentation(id);
        EXPECT_EQ(empty.id, 0);
        EXPECT_TRUE(empty.title.empty() && empty.author.empty() && empty.dataURL.empty());
        EXPECT_FALSE(empty.published);
    }
    // An empty dataSize counts as 0 and does not cost the entry its other fields.
    const PresentationEntry sized = presentations.GetPresentation(6);
    EXPECT_EQ(sized.title, "Sized");
    EXPECT_EQ(sized.dataSizeMB, 0.0f);
    EXPECT_TRUE(sized.published);
    // An id that is no number leaves the record empty too.
    const PresentationEntry odd = presentations.GetPresentation(9);
    EXPECT_EQ(odd.id, 0);
    EXPECT_FALSE(odd.published);
    EXPECT_TRUE(odd.title.empty());
    // The service is new in this test, so index 0 is the request for entry 42 made first.
    EXPECT_EQ(service.Requests()[0].target, "/presentation/42");

    ViewDataSupplier projects;
    // The same JSON under the project's field names: the title becomes projectName and the
    // description becomes citation.
    const ViewProject v = projects.GetViewProject(42);
    EXPECT_EQ(v.id, 42);
    EXPECT_EQ(v.projectName, "Neurons");
    EXPECT_EQ(v.citation, "A talk");
    EXPECT_EQ(v.dataURL, "http://files/talk.qvp");
    // The entry names a thumbnail link, but the picture itself is not fetched along with it;
    // GetThumbnail does that separately.
    EXPECT_TRUE(v.thumbnailData.empty());
    EXPECT_TRUE(v.published);
    EXPECT_EQ(projects.GetViewProject(404).id, 0);
}

// A submission probes the link's size without reading the file and posts the entry in key
// order; a link with no announced size is no data and nothing is posted.
TEST(SharingClients, SubmissionsProbeTheLinkFirst) {
    SharingService service;
    // Has to be alive before CreateEntry is called, since the messages shown to the user are read
    // from it below.
    QvTest::DialogScript dialogs;
    PresentationsDataSupplier presentations;
    ASSERT_TRUE(presentations.CreateEntry(service.Base() + "/files/announced", "T", "A", "D", "c@x", "http://t"));
    auto requests = service.Requests();
    // The probe and the post, nothing else. ASSERT also guards the indexing of requests[1].
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/presentation/");
    // The token key is set, yet a submission must not carry it.
    EXPECT_EQ(requests[1].headers.count("authorization"), 0u);
    // The size is in units of 1000000 bytes with six decimals: 2500000 announced bytes give
    // "2.500000".
    EXPECT_EQ(requests[1].body, "{\"author\":\"A\",\"contact\":\"c@x\",\"dataSize\":\"2.500000\",\"description\":\"D\","
                                "\"hyperlink\":\"" + service.Base() + "/files/announced\",\"thumbnailUrl\":\"http://t\","
                                "\"title\":\"T\"}\n");
    ASSERT_FALSE(dialogs.Requests().empty());
    // rfind with position 0 tests only the start of the text, so the message may go on after this
    // sentence.
    EXPECT_EQ(dialogs.Requests().back().text.rfind("Your presentation has been submitted for review.", 0), 0u);

    for (const char* link : {"/files/unannounced", "/files/endless", "/silent"}) {
        SCOPED_TRACE(link);
        // Taken before the call so that the loop below looks at this link's requests alone. The
        // probe may be among them, which is why methods are checked and not the count.
        const size_t before = service.Requests().size();
        // Short limits bound how long a link such as /silent can hold up the test.
        presentations.SetTimeouts(std::chrono::milliseconds(1500), std::chrono::seconds(5));
        EXPECT_FALSE(presentations.CreateEntry(service.Base() + link, "T", "A", "D", "c", "t"));
        EXPECT_NE(dialogs.Requests().back().text.find("No data was found at the link provided. Please contact"),
                  std::string::npos);
        requests = service.Requests();
        for (size_t i = before; i < requests.size(); ++i) EXPECT_NE(requests[i].method, "POST");
    }
    ViewDataSupplier projects;
    ASSERT_TRUE(projects.CreateEntry(service.Base() + "/files/announced", "T", "A", "D", "c", "t"));
    EXPECT_EQ(service.Requests().back().target, "/project/");
    EXPECT_EQ(dialogs.Requests().back().text.rfind("Your project has been submitted for review.", 0), 0u);
}

// Downloads escape spaces, land whole under the destination's name and reset the percentage;
// a failed one leaves nothing.
TEST(SharingClients, DownloadsAndThumbnails) {
    QvTest::ScratchHome home;
    SharingService service;
    PresentationsDataSupplier presentations;
    const fs::path destination = home.Path() / "talk.qvp";
    ASSERT_TRUE(presentations.DownloadPresentation(service.Base() + "/files/my talk.qvp", destination));
    EXPECT_EQ(service.Requests().back().target, "/files/my%20talk.qvp");
    EXPECT_EQ(QvTest::ReadFileBytes(destination), std::string(300000, 'q'));
    EXPECT_EQ(presentations.GetDownloadPercentage(), 0);

    const fs::path missing = home.Path() / "missing.qvp";
    EXPECT_FALSE(presentations.DownloadPresentation(service.Base() + "/files/nothing", missing));
    EXPECT_FALSE(fs::exists(missing));
    // The link is good but the directory "no" does not exist: the download must fail without
    // creating it.
    EXPECT_FALSE(presentations.DownloadPresentation(service.Base() + "/files/my talk.qvp", home.Path() / "no" / "dir.qvp"));
    EXPECT_FALSE(fs::exists(home.Path() / "no"));

    ViewDataSupplier projects;
    const std::string picture = projects.GetThumbnail(service.Base() + "/files/my talk.qvp");
    // The thumbnail comes back as base64 text of the body, whatever the body is. The temporary
    // string lives until the end of the full expression, so the pointer from data() stays valid
    // during the encoding.
    EXPECT_EQ(picture, Base64Encode(reinterpret_cast<const unsigned char*>(std::string(300000, 'q').data()), 300000));
    EXPECT_EQ(projects.GetThumbnail(service.Base() + "/files/nothing"), "");
}

// Publishing, withdrawing and deleting carry the bearer token, and only to https or loopback.
TEST(SharingClients, ChangesCarryTheTokenOnlyWhereItIsSafe) {
    SharingService service;
    PresentationsDataSupplier presentations;
    // The flag picks the verb in the path, false giving unpublish and true publish, and the id
    // follows it.
    EXPECT_TRUE(presentations.SetPublished(7, false));
    auto request = service.Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/unpublishPresentation/7");
    EXPECT_EQ(request.headers["authorization"], "Bearer tok-123");
    EXPECT_TRUE(presentations.SetPublished(7, true));
    EXPECT_EQ(service.Requests().back().target, "/publishPresentation/7");
    EXPECT_TRUE(presentations.DeleteEntry(7));
    EXPECT_EQ(service.Requests().back().method, "DELETE");
    EXPECT_EQ(service.Requests().back().target, "/presentation/7");
    EXPECT_FALSE(presentations.DeleteEntry(404));
    ViewDataSupplier projects;
    EXPECT_TRUE(projects.SetPublished(3, true));
    EXPECT_EQ(service.Requests().back().target, "/publishProject/3");
    EXPECT_TRUE(projects.SetPublished(3, false));
    EXPECT_EQ(service.Requests().back().target, "/unpublishProject/3");

    KZ::Keys::Set(KZ::Keys::Id::PresentationServiceToken, "wrong");
    EXPECT_FALSE(presentations.SetPublished(7, true));
    // Counted after the call with the wrong token, which did reach the server and got 401. The two
    // calls below must add nothing to it.
    const size_t sent = service.Requests().size();
    KZ::Keys::Set(KZ::Keys::Id::PresentationServiceAddress, "http://sharing.example/");
    // Created before the refused calls so that it covers them; the token's text must not turn up
    // in what they log.
    QvTest::LogRecorder log;
    EXPECT_FALSE(presentations.SetPublished(7, true));
    EXPECT_FALSE(presentations.DeleteEntry(7));
    EXPECT_NE(presentations.GetLastError().find("https"), std::string::npos);
    EXPECT_EQ(service.Requests().size(), sent);
    EXPECT_FALSE(log.Contains("wrong"));

    for (const auto& [url, allowed] : std::vector<std::pair<std::string, bool>>{
             {"https://sharing.example/", true}, {"http://127.0.0.1:80/", true}, {"http://localhost/x", true},
             {"http://[::1]:8/", true}, {"http://sharing.example/", false}, {"http://127.0.0.1.evil/", false},
             {"http://127.0.0.1@evil.example/", false}, {"ftp://127.0.0.1/", false}})
        EXPECT_EQ(SharingClient::MaySendToken(url), allowed) << url;
}
