/*
 * Serves scripted HTTP answers on a loopback port for tests. One thread accepts connections and
 * starts a thread for each, which reads requests, records them, asks the handler for a response
 * and plays out its behaviour. m_mutex guards the requests, connections and threads, and
 * m_condition wakes those who wait for a request or for the stop. Stop, also run by the
 * destructor, shuts the connections down before it joins the threads.
 */
#include "fakehttpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace QvTest {
namespace {

constexpr size_t k_maxRequestBytes = size_t(64) << 20;

std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// send may take only part of the data, so it is repeated from where it stopped. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a SIGPIPE that would by default end the test
// program.
bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

FakeResponse FakeResponse::Json(int status, const std::string& body) {
    FakeResponse response;
    response.status = status;
    response.headers.push_back({"Content-Type", "application/json"});
    response.body = body;
    return response;
}

FakeResponse FakeResponse::Acting(Behaviour behaviour) {
    FakeResponse response;
    response.behaviour = behaviour;
    return response;
}

FakeHttpServer::Handler FakeHttpServer::SilentHandler() {
    return [](const FakeRequest&) { return FakeResponse::Acting(FakeResponse::Behaviour::Silent); };
}

FakeHttpServer::FakeHttpServer(Handler handler, int maxRequests, std::chrono::milliseconds lifetime)
    : m_handler(std::move(handler)), m_maxRequests(maxRequests), m_deadline(std::chrono::steady_clock::now() + lifetime) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back, so servers can run
    // side by side.
    address.sin_port = 0;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0) {
        std::abort();
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread(&FakeHttpServer::AcceptLoop, this);
}

FakeHttpServer::~FakeHttpServer() { Stop(); }

std::string FakeHttpServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

int FakeHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_requests.size());
}

std::vector<FakeRequest> FakeHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool FakeHttpServer::WaitForRequests(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts from the server's start, so requests that arrived before the call satisfy it at once;
    // a timeout gives false.
    return m_condition.wait_for(lock, timeout, [&] { return int(m_requests.size()) >= count; });
}

bool FakeHttpServer::Stopping() const { return m_stop.load() || std::chrono::steady_clock::now() > m_deadline; }

void FakeHttpServer::WaitForStop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait_until(lock, m_deadline, [&] { return m_stop.load(); });
}

void FakeHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.exchange(true) && !m_acceptThread.joinable()) return;
        // Wakes threads blocked on a socket; the descriptors stay open until their own Serve
        // closes them.
        for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    }
    m_condition.notify_all();
    // Joined before the list is taken, so no connection thread can be added afterwards.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out so that the joins run without the lock, which Serve needs at its end.
        threads.swap(m_threads);
    }
    for (auto& thread : threads) thread.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
}

void FakeHttpServer::AcceptLoop() {
    while (!Stopping()) {
        pollfd item{m_listen, POLLIN, 0};
        // The 50 ms limit lets the loop look at the stop flag and the deadline even when nobody
        // connects.
        if (::poll(&item, 1, 50) <= 0) continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stop sets the flag under this mutex. A connection accepted around that moment is thus
        // either in m_connections in time to be shut down, or closed here.
        if (m_stop.load()) {
            ::close(fd);
            break;
        }
        m_connections.insert(fd);
        m_threads.emplace_back(&FakeHttpServer::Serve, this, fd);
    }
    // Past its lifetime the server closes what is still open.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
}

void FakeHttpServer::Serve(int fd) {
    std::string buffer;
    char chunk[65536];
    // Appends one received chunk to the buffer. Gives false on stop, on error, when the peer
    // closes, or when the buffer exceeds the limit.
    auto receive = [&]() {
        while (!Stopping()) {
            pollfd item{fd, POLLIN, 0};
            const int ready = ::poll(&item, 1, 50);
            if (ready == 0) continue;
            if (ready < 0) return false;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
            return buffer.size() <= k_maxRequestBytes;
        }
        return false;
    };
    bool open = true;
    while (open && !Stopping()) {
        size_t headerEnd;
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!receive()) goto done;
        {
            FakeRequest request;
            const std::string head = buffer.substr(0, headerEnd);
            // What follows the header stays in the buffer: the start of the body, or a further
            // request on the same connection.
            buffer.erase(0, headerEnd + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string requestLine = head.substr(0, lineEnd);
            const size_t space1 = requestLine.find(' ');
            const size_t space2 = requestLine.find(' ', space1 + 1);
            // For GET /a?b=1 HTTP/1.1 the method is GET, the target /a?b=1, the path /a and the
            // query b=1.
            request.method = requestLine.substr(0, space1);
            request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
            const size_t question = request.target.find('?');
            request.path = request.target.substr(0, question);
            if (question != std::string::npos) request.query = request.target.substr(question + 1);
            while (lineEnd != std::string::npos) {
                const size_t begin = lineEnd + 2;
                lineEnd = head.find("\r\n", begin);
                const std::string line = head.substr(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd - begin);
                const size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                size_t valueBegin = colon + 1;
                while (valueBegin < line.size() && line[valueBegin] == ' ') ++valueBegin;
                // Names are stored in lower case so that lookups ignore case; a repeated header
                // keeps its last value.
                request.headers[Lower(line.substr(0, colon))] = line.substr(valueBegin);
            }
            size_t length = 0;
            if (auto it = request.headers.find("content-length"); it != request.headers.end())
                length = std::strtoull(it->second.c_str(), nullptr, 10);
            if (length > k_maxRequestBytes) break;
            // A client that sent this header may hold its body back until it gets the interim
            // answer.
            if (auto it = request.headers.find("expect"); it != request.headers.end() && Lower(it->second) == "100-continue")
                SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            while (buffer.size() < length)
                if (!receive()) goto done;
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);

            int count = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                count = int(m_requests.size());
            }
            // Announced before the handler runs, so WaitForRequests also sees requests that are
            // never answered.
            m_condition.notify_all();
            // A request over the limit is recorded but not answered: with m_maxRequests = 2 the
            // third one counts, then the connection closes.
            if (count > m_maxRequests) break;

            // Called without the lock and on this connection's thread, so the handler can run at
            // the same time for different connections.
            FakeResponse response = m_handler(request);
            using B = FakeResponse::Behaviour;
            if (response.behaviour == B::Close) break;
            if (response.behaviour == B::Silent) {
                WaitForStop();
                break;
            }
            if (response.behaviour == B::Raw) {
                SendAll(fd, response.body);
                break;
            }
            std::string answer = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
            bool hasLength = false;
            for (const auto& [name, value] : response.headers) {
                answer += name + ": " + value + "\r\n";
                const std::string lower = Lower(name);
                hasLength = hasLength || lower == "content-length" || lower == "transfer-encoding";
            }
            if (!hasLength) answer += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
            answer += "\r\n";
            // The computed length covers the whole body, but only half is sent: of 10 bytes 5 go
            // out, and the client waits for the rest until the stop or the deadline.
            if (response.behaviour == B::StallAfterHeaders) {
                SendAll(fd, answer + response.body.substr(0, response.body.size() / 2));
                WaitForStop();
                break;
            }
            // HEAD gets the headers of the full answer, length included, without the body. A
            // failed send ends the loop.
            open = SendAll(fd, answer + (request.method == "HEAD" ? std::string() : response.body));
        }
    }
done:
    // Erased and closed under one lock; otherwise Stop could shut down a descriptor number that
    // the system has already given to another socket.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(fd);
    ::close(fd);
}

}  // namespace QvTest
