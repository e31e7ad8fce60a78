#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the web tests and benchmark.
// It lives for a bounded time and answers a bounded number of requests; Stop (or the
// destructor) closes every connection and joins its threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QvTest {

struct FakeRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct FakeResponse {
    enum class Behaviour {
        Normal,
        Silent,             // read the request, never answer (until the server stops)
        StallAfterHeaders,  // send the status, the headers and half the body, then nothing
        Close,              // close the connection without an answer
        Raw,                // `body` is the whole answer, sent as it stands; then the connection closes
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given
    std::string body;
    Behaviour behaviour = Behaviour::Normal;

    static FakeResponse Json(int status, const std::string& body);
    // An answer that only behaves (never answers, closes, ...).
    static FakeResponse Acting(Behaviour behaviour);
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    explicit FakeHttpServer(Handler handler, int maxRequests = 2000,
                            std::chrono::milliseconds lifetime = std::chrono::seconds(120));
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // A server that reads every request and never answers.
    static Handler SilentHandler();

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string BaseURL() const;
    int RequestCount() const;
    std::vector<FakeRequest> Requests() const;
    // True once `count` requests arrived, false after the timeout.
    bool WaitForRequests(int count, std::chrono::milliseconds timeout) const;
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Stopping() const;
    // Waits until the server stops (or its lifetime ends).
    void WaitForStop();

    Handler m_handler;
    const int m_maxRequests;
    const std::chrono::steady_clock::time_point m_deadline;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_condition;
    std::vector<FakeRequest> m_requests;
    std::set<int> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

}  // namespace QvTest
