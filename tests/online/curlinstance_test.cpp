/*
 * Drives CurlInstance against local fake HTTP servers and checks what reaches the server, how
 * answers and failures are reported, and how requests are cancelled or dropped. A test builds a
 * URLRequest, Send queues it and returns an Outcome, and the test polls Finished until the
 * response callback has run; only then does it judge the response of a request that was meant to
 * run. Most tests use the fixture's pool, while those that need other settings, an unstarted pool
 * or its destruction create their own. LogRecorder is set up before the request whose log lines
 * are examined.
 */
#include "online/curlinstance.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <string>

#include "support/fakehttpserver.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

// What a test keeps of one sent request. The counter is atomic because the callback may raise it
// while the test thread polls, and it is a count rather than a flag so that a test can demand
// exactly one call.
struct Outcome {
    URLResponsePtr response;
    std::atomic<int> callbacks{0};
};

// Queues a request and returns the response plus a callback counter.
std::shared_ptr<Outcome> Send(CurlInstance& pool, URLRequestPtr request) {
    // The callback holds a shared pointer to the outcome, so a late call still finds it alive
    // after a test has returned early.
    auto outcome = std::make_shared<Outcome>();
    request->SetResponseCallback([outcome](URLResponsePtr) { ++outcome->callbacks; });
    // The callback may run before this assignment is done. That does no harm, because it touches
    // the counter only and the test reads the response after Send has returned.
    outcome->response = pool.AddRequest(request);
    return outcome;
}

bool Finished(const Outcome& outcome) { return outcome.callbacks.load() > 0; }

URLRequestPtr Get(const std::string& url) {
    auto request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(url);
    return request;
}

// windowBits 31 gives gzip, 15 zlib, -15 a raw deflate stream.
std::string Compress(const std::string& data, int windowBits) {
    // The zeroed structure makes zlib use its own default allocation functions.
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH completes the
    // stream and no output loop is needed.
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    // zlib only reads from next_in; the cast is there because the field may be declared without
    // const.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes written; leftover zeros would otherwise follow the stream
    // as trailing data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class CurlInstanceTest : public ::testing::Test {
protected:
    CurlInstance& m_pool = QvTest::StartTestRequestService();
};

TEST_F(CurlInstanceTest, MethodsDataAndHeadersReachTheServer) {
    FakeHttpServer server([](const FakeRequest& request) { return FakeResponse::Json(200, "{\"ok\":true}"); }, 10);
    auto get = Get(server.BaseURL() + "/latest/");
    get->AddParameter("version", "12");
    get->AddHeader("Authorization", "Token t");
    auto post = URLRequest::Create();
    post->SetMethod(URLRequest::POST);
    post->SetURL(server.BaseURL() + "/report/");
    auto postData = URLRequest::Create();
    postData->SetMethod(URLRequest::POST);
    postData->SetURL(server.BaseURL() + "/report/");
    postData->SetData(std::string(5000, 'x'));
    auto remove = Get(server.BaseURL() + "/item/");
    remove->SetMethod(URLRequest::DELETE);
    auto a = Send(m_pool, get);
    // Each request is awaited before the next is sent, so the server records them in this order
    // and the indices below are fixed.
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*a); }, 10s));
    auto b = Send(m_pool, post);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*b); }, 10s));
    auto c = Send(m_pool, postData);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*c); }, 10s));
    auto d = Send(m_pool, remove);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*d); }, 10s));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/latest/?version=12");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Qvistor");
    // The server's record is looked up by lower-case header names, although the request set
    // "Authorization".
    EXPECT_EQ(requests[0].headers.at("authorization"), "Token t");
    EXPECT_EQ(requests[1].method, "POST");
    // A POST without data must still announce a length of 0, or the server could not tell that no
    // body follows.
    EXPECT_EQ(requests[1].headers.at("content-length"), "0");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[2].body, std::string(5000, 'x'));
    EXPECT_EQ(requests[3].method, "DELETE");
    for (auto* outcome : {a.get(), b.get(), c.get(), d.get()}) {
        EXPECT_TRUE(outcome->response->HasSucceeded());
        EXPECT_EQ(outcome->response->GetHTTPCode(), 200);
        EXPECT_TRUE(outcome->response->GetJSON()["ok"].asBool());
    }
    EXPECT_EQ(get->GetStatus(), Succeeded);
}

TEST_F(CurlInstanceTest, AFinishedRequestIsSentAgainAfterSettingItsAddress) {
    FakeHttpServer server([](const FakeRequest& request) { return FakeResponse::Json(200, "{}"); }, 5);
    auto request = Get(server.BaseURL() + "/again/");
    auto first = Send(m_pool, request);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*first); }, 10s));
    EXPECT_EQ(request->GetStatus(), Succeeded);
    // The address is the same as before; setting it is the step that readies the finished request
    // for another round.
    request->SetURL(server.BaseURL() + "/again/");
    auto second = Send(m_pool, request);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*second); }, 10s));
    EXPECT_TRUE(second->response->HasSucceeded());
    // The second round has a response object of its own, so the first result stays readable for
    // whoever holds it.
    EXPECT_NE(first->response, second->response);
    EXPECT_EQ(server.RequestCount(), 2);
}

TEST_F(CurlInstanceTest, ClientErrorKeepsBodyAndHeadersAndHidesCredentials) {
    QvTest::LogRecorder log;
    FakeHttpServer server(
        [](const FakeRequest&) {
            FakeResponse response;
            response.status = 404;
            response.headers = {{"content-type", "application/json"}, {"Set-Cookie", "session=s3cr3t"}};
            response.body = "{\"message\":\"no such channel\"}";
            return response;
        },
        5);
    auto request = Get(server.BaseURL() + "/missing/");
    request->AddHeader("Authorization", "Token wrenko-secret");
    auto outcome = Send(m_pool, request);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    EXPECT_TRUE(outcome->response->HasFailed());
    // An HTTP error counts as failed, yet its code, headers and body stay available, unlike a
    // transfer error, whose code is 0.
    EXPECT_EQ(outcome->response->GetHTTPCode(), 404);
    EXPECT_EQ(outcome->response->GetJSON()["message"].asString(), "no such channel");
    std::string body;
    outcome->response->GetBodyString(body);
    EXPECT_EQ(body, "{\"message\":\"no such channel\"}");
    EXPECT_TRUE(log.Contains("Server returned error: [404]"));
    EXPECT_TRUE(log.Contains("Set-Cookie: <hidden>"));
    // Neither the cookie value from the answer nor the token from the request may appear in the
    // log; the header name may.
    EXPECT_FALSE(log.Contains("s3cr3t"));
    EXPECT_FALSE(log.Contains("wrenko-secret"));
}

TEST_F(CurlInstanceTest, StalledAndSilentServersEndAsTransferErrors) {
    using B = FakeResponse::Behaviour;
    for (B behaviour : {B::Silent, B::StallAfterHeaders, B::Close}) {
        QvTest::LogRecorder log;
        FakeHttpServer server(
            [behaviour](const FakeRequest&) {
                FakeResponse response;
                response.body = std::string(1000, 'v');
                response.behaviour = behaviour;
                return response;
            },
            5, 30s);
        // The clock runs from before the request is queued, so the 8 s limit covers the
        // three-second stall timeout plus queueing and delivery of the callback.
        const auto start = std::chrono::steady_clock::now();
        auto outcome = Send(m_pool, Get(server.BaseURL() + "/slow/"));
        // The test pool gives up after three seconds without data.
        ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
        EXPECT_TRUE(outcome->response->HasFailed());
        EXPECT_EQ(outcome->response->GetHTTPCode(), 0);
        EXPECT_TRUE(log.Contains("Request ended with error : ["));
    }
}

TEST_F(CurlInstanceTest, RefusedConnectionFailsAtOnce) {
    int port = 0;
    {
        // The server lives just long enough to obtain a port number; after this block nothing
        // listens there and a connection is refused.
        FakeHttpServer closed([](const FakeRequest&) { return FakeResponse(); }, 1);
        port = closed.Port();
    }
    auto outcome = Send(m_pool, Get("http://127.0.0.1:" + std::to_string(port) + "/"));
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    EXPECT_TRUE(outcome->response->HasFailed());
}

TEST_F(CurlInstanceTest, OnlyWebAddressesAreFetched) {
    // libcurl can read file addresses where it is built with that support, so this must fail even
    // if the file exists and is readable.
    auto outcome = Send(m_pool, Get("file:///etc/hostname"));
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    EXPECT_TRUE(outcome->response->HasFailed());
}

TEST_F(CurlInstanceTest, CancellingQueuedRunningAndUnknownRequests) {
    // A pool of its own that is not started keeps its requests queued.
    {
        CurlInstance idle;
        auto queued = Get("http://127.0.0.1:1/");
        auto outcome = Send(idle, queued);
        // The first cancel takes the request out of the queue, so the second finds nothing, just
        // like the cancel of a request that was never added.
        EXPECT_TRUE(idle.CancelRequest(queued));
        EXPECT_FALSE(idle.CancelRequest(queued));
        EXPECT_FALSE(idle.CancelRequest(Get("http://127.0.0.1:1/")));
        // Cancelling a queued request is silent: its response stays Pending and no callback comes,
        // so a caller must not wait for one.
        EXPECT_EQ(outcome->response->GetStatus(), Pending);
        EXPECT_EQ(outcome->callbacks.load(), 0);
    }
    FakeHttpServer server(FakeHttpServer::SilentHandler(), 5, 30s);
    CurlInstance pool;
    auto settings = QvTest::TestRequestSettings();
    settings.stallTimeout = 0;  // only the cancellation can end this transfer
    pool.Start(1, settings);
    auto running = Get(server.BaseURL() + "/forever/");
    auto outcome = Send(pool, running);
    // Waits until the request has reached the server; before that it might still be queued, and
    // cancelling would take the silent path above.
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
    EXPECT_TRUE(pool.CancelRequest(running));
    // The request is marked Failed as soon as CancelRequest returns, while the callback may follow
    // later and is therefore polled for.
    EXPECT_EQ(running->GetStatus(), Failed);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    EXPECT_TRUE(outcome->response->HasFailed());
    // Once the callback has run the request no longer belongs to the pool, so there is nothing
    // left to cancel.
    EXPECT_FALSE(pool.CancelRequest(running));
}

TEST_F(CurlInstanceTest, SizeCallbackStopsOnceTheLengthIsKnown) {
    FakeHttpServer server(
        [](const FakeRequest&) {
            FakeResponse response;
            response.body = std::string(100000, 'b');
            return response;
        },
        5);
    auto request = Get(server.BaseURL() + "/big/");
    std::atomic<double> announced{0};
    request->SetSizeCallback([&](double size) { announced = size; });
    auto outcome = Send(m_pool, request);
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    EXPECT_EQ(announced.load(), 100000.0);
    // Learning the size ends the transfer on purpose, so the response counts as failed although
    // the server did nothing wrong. The announced size is the useful result.
    EXPECT_TRUE(outcome->response->HasFailed());
}

TEST_F(CurlInstanceTest, AfterARedirectOnlyTheLastHeadersCount) {
    FakeHttpServer server(
        [](const FakeRequest& request) {
            FakeResponse response;
            // The first answer redirects to /to/ and carries X-First, the second carries X-Second,
            // so each header shows which answer it came from.
            if (request.path == "/from/") {
                response.status = 302;
                response.headers = {{"Location", "/to/"}, {"X-First", "1"}};
            } else {
                response.headers = {{"X-Second", "2"}};
                response.body = "arrived";
            }
            return response;
        },
        5);
    auto outcome = Send(m_pool, Get(server.BaseURL() + "/from/"));
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    ASSERT_TRUE(outcome->response->HasSucceeded());
    EXPECT_EQ(outcome->response->GetHeader("X-First"), nullptr);
    // The lookup ignores case: the server sent "X-Second".
    ASSERT_NE(outcome->response->GetHeader("x-second"), nullptr);
    std::string body;
    outcome->response->GetBodyString(body);
    EXPECT_EQ(body, "arrived");
}

TEST_F(CurlInstanceTest, CompressedBodiesDecodeAndDamagedOrOversizedOnesFail) {
    std::string text(4 << 20, 'z');  // 4 MiB that compress to a few KiB
    // Letters at every 4099th byte break up the uniform text, for example 'r' at 4099 and 'i' at
    // 8198, so a lost or misplaced block shows in the comparison.
    for (size_t i = 0; i < text.size(); i += 4099) text[i] = char('a' + i % 26);
    const std::string gzip = Compress(text, 31);
    const std::string zlib = Compress(text, 15);
    const std::string raw = Compress(text, -15);
    // The handler refers to the three compressed strings, so they have to be declared before the
    // server and outlive it.
    FakeHttpServer server(
        [&](const FakeRequest& request) {
            FakeResponse response;
            const std::string& p = request.path;
            if (p == "/cut/") {
                // The connection ends before the announced length arrived.
                response.behaviour = FakeResponse::Behaviour::Raw;
                response.body = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                std::to_string(gzip.size()) + "\r\nConnection: close\r\n\r\n" +
                                gzip.substr(0, gzip.size() / 2);
                return response;
            }
            // Both /zlib/ and /raw/ are announced as deflate, one with the zlib wrapper and one
            // without, so the decoder must accept either. The capital letter checks that the
            // encoding name is matched without regard to case.
            const std::string encoding = p == "/zlib/" ? "deflate" : p == "/raw/" ? "Deflate" : p == "/br/" ? "br" : "gzip";
            response.headers = {{p == "/gzip/" ? "content-encoding" : "Content-Encoding", encoding}};
            // The /br/ path sends gzip data under the name br, so its failure has to come from the
            // announced encoding, not from the bytes.
            response.body = p == "/zlib/" ? zlib : p == "/raw/" ? raw : gzip;
            if (p == "/short/") response.body = gzip.substr(0, gzip.size() / 2);  // a complete answer of half a stream
            // Flipping bits by XOR with a nonzero value is certain to change the byte, and the
            // length stays right, so only the decoder can notice.
            if (p == "/damaged/") response.body[gzip.size() / 2] ^= 0x55;
            return response;
        },
        20);
    for (const char* path : {"/gzip/", "/zlib/", "/raw/"}) {
        auto outcome = Send(m_pool, Get(server.BaseURL() + path));
        ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
        ASSERT_TRUE(outcome->response->HasSucceeded()) << path;
        std::string body;
        outcome->response->GetBodyString(body);
        // Compares with == inside EXPECT_TRUE, because EXPECT_EQ would print both 4 MiB strings on
        // failure.
        EXPECT_TRUE(body == text) << path << " gave " << body.size() << " bytes";
    }
    EXPECT_EQ(server.Requests()[0].headers.at("accept-encoding"), "gzip, deflate");
    const std::pair<const char*, const char*> broken[] = {{"/cut/", "Request ended with error"},
                                                          {"/short/", "the compressed body ended early"},
                                                          {"/damaged/", "the compressed body is damaged"},
                                                          {"/br/", "\"br\" is not supported"}};
    for (const auto& [path, message] : broken) {
        // A new recorder for each path keeps a message logged for an earlier one from satisfying
        // this check.
        QvTest::LogRecorder log;
        auto outcome = Send(m_pool, Get(server.BaseURL() + path));
        ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
        EXPECT_TRUE(outcome->response->HasFailed()) << path;
        EXPECT_TRUE(log.Contains(message)) << path << ": " << log.Text();
    }

    QvTest::LogRecorder log;
    CurlInstance small;
    auto settings = QvTest::TestRequestSettings();
    // The limit applies to the decoded size: the gzip data is a few KiB, but the text has 4194304
    // bytes against the 1048576 allowed. The same address succeeded with the fixture's pool.
    settings.maxBodyBytes = 1 << 20;
    small.Start(1, settings);
    auto oversized = Send(small, Get(server.BaseURL() + "/gzip/"));
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*oversized); }, 10s));
    EXPECT_TRUE(oversized->response->HasFailed());
    EXPECT_TRUE(log.Contains("exceeds 1048576 bytes"));
}

TEST_F(CurlInstanceTest, RequestsQueuedBeforeStartRunAfterIt) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse(); }, 5);
    CurlInstance pool;
    auto outcome = Send(pool, Get(server.BaseURL() + "/early/"));
    // Without Start nothing takes requests from the queue, so this check cannot race with a
    // worker.
    EXPECT_EQ(outcome->response->GetStatus(), Pending);
    pool.Start(2, QvTest::TestRequestSettings());
    ASSERT_TRUE(QvTest::WaitFor([&] { return Finished(*outcome); }, 10s));
    EXPECT_TRUE(outcome->response->HasSucceeded());
}

TEST_F(CurlInstanceTest, DestroyingAPoolDropsQueuedRequestsAndStopsRunningOnes) {
    FakeHttpServer server(FakeHttpServer::SilentHandler(), 5, 30s);
    // The outcomes are declared outside the block so that they can be examined after the pool is
    // gone.
    std::shared_ptr<Outcome> running;
    std::shared_ptr<Outcome> queued;
    const auto start = std::chrono::steady_clock::now();
    {
        CurlInstance pool;
        auto settings = QvTest::TestRequestSettings();
        settings.stallTimeout = 0;
        // One worker and a server that never answers: the first request occupies the worker and
        // the second must stay queued.
        pool.Start(1, settings);
        running = Send(pool, Get(server.BaseURL() + "/a/"));
        queued = Send(pool, Get(server.BaseURL() + "/b/"));
        ASSERT_TRUE(server.WaitForRequests(1, 10s));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    // No polling here: the destructor has to deliver the running request's callback before it
    // returns, and exactly once.
    EXPECT_EQ(running->callbacks.load(), 1);
    EXPECT_TRUE(running->response->HasFailed());
    // A request still in the queue is dropped as silently as a cancelled one, without callback or
    // change of status.
    EXPECT_EQ(queued->callbacks.load(), 0);
    EXPECT_EQ(queued->response->GetStatus(), Pending);
}

TEST_F(CurlInstanceTest, TheProtocolTraceHidesCredentials) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse(); }, 5);
    CurlInstance pool;
    auto settings = QvTest::TestRequestSettings();
    settings.verbose = true;
    pool.Start(1, settings);
    auto request = Get(server.BaseURL() + "/traced/");
    request->AddHeader("Authorization", "Token trace-secret");
    // Capturing starts before the request is queued, so the trace includes the request headers as
    // they are sent.
    testing::internal::CaptureStderr();
    auto outcome = Send(pool, request);
    // The result is kept and asserted later, so that the capture of stderr is ended even when the
    // request did not finish in time.
    const bool finished = QvTest::WaitFor([&] { return Finished(*outcome); }, 10s);
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_NE(trace.find("Authorization: <hidden>"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("trace-secret"), std::string::npos);
}

}  // namespace
