// Upload rate of the Vaultra relay's PUT on loopback beside `curl -T` sending the same file to
// the same sink in the same run. The sink answers the upload-address request and reads and
// drops every PUT body.
//   vaultraupload_bench [MEGABYTES]   (default 256)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzkeys.h"
#include "online/curlinstance.h"
#include "vaultra/vaultrarelay.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// One send may take only part of the data, so the loop goes on from the count already sent.
// MSG_NOSIGNAL turns a closed peer into an error return; SIGPIPE would end the whole process.
bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// One connection: requests with a Content-Length body, kept alive.
void Serve(int fd, int port, std::atomic<uint64_t>* received) {
    std::vector<char> buffer(1 << 20);
    std::string head;
    for (;;) {
        size_t end;
        // Head may already hold bytes read behind the previous body, so it is searched before the
        // first recv; otherwise a request already received would leave this thread waiting.
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            head.append(buffer.data(), size_t(n));
        }
        const std::string request = head.substr(0, end);
        std::string rest = head.substr(end + 4);
        head.clear();
        // Header names are case-insensitive, so they are looked up in a lower-case copy; the path
        // test further down uses the request as sent.
        std::string lower = request;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        uint64_t length = 0;
        // 15 is the length of "content-length:", and strtoull skips the space after it. Without
        // the header the length stays 0 and no body is read.
        if (const size_t at = lower.find("content-length:"); at != std::string::npos)
            length = std::strtoull(lower.c_str() + at + 15, nullptr, 10);
        // curl holds back a large body until this interim answer or a timeout of its own, and that
        // wait would count as upload time.
        if (lower.find("expect: 100-continue") != std::string::npos) SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        uint64_t left = length;
        // Splits what came in behind the header: with length 10 and 25 bytes in rest, early is 10,
        // left is 0 and 15 bytes stay in head for the next request. With only 4 in rest, 6 are
        // still to be received.
        const uint64_t early = std::min<uint64_t>(left, rest.size());
        left -= early;
        head = rest.substr(size_t(early));
        while (left > 0) {
            const ssize_t n = ::recv(fd, buffer.data(), std::min<uint64_t>(buffer.size(), left), 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            left -= uint64_t(n);
        }
        received->fetch_add(length);
        std::string body;
        if (request.rfind("GET /getUrlUpload/", 0) == 0)
            body = "{\"url\": \"http://127.0.0.1:" + std::to_string(port) + "/sink/relay?X-Amz-Signature=x\"}";
        // A PUT gets Content-Length: 0, which tells the client the answer is complete while the
        // connection stays open.
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
    }
}

// Needs at least one value, since the iterator is dereferenced unchecked.
double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
    LoggingFunc = nullptr;
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const uint64_t bytes = megabytes << 20;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("sink");
        return 1;
    }
    // The port was bound as 0, so the kernel picked a free one; it is read back here.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    std::atomic<uint64_t> received{0};
    // The detached thread keeps a reference to a local of main, which holds because main ends in
    // _Exit and never unwinds past it.
    std::thread([listener, port, &received] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // A thread per connection lets a new client be served while an earlier connection is
            // still open.
            std::thread(Serve, fd, port, &received).detach();
        }
    }).detach();

    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vaultraupload_bench_" +
                                                                                  std::to_string(getpid()) + ".bin");
    {
        // The inner scope closes the stream, so the file is fully written out before it is
        // uploaded.
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        uint32_t x = 12345;
        for (char& c : block) c = char((x = x * 1664525u + 1013904223u) >> 24);
        for (uint64_t i = 0; i < megabytes; ++i) out.write(block.data(), std::streamsize(block.size()));
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    KZ::Keys::Set(KZ::Keys::Id::VaultraUploadAddress, base);
    CurlInstance::GetInstance().Start(2, CurlInstance::Settings());

    std::vector<double> relaySeconds, curlSeconds;
    int failures = 0;
    for (int round = 0; round < 3; ++round) {
        VaultraRelay relay;
        auto start = Clock::now();
        // A failed upload's time is still recorded, so the rates mean something only with 0
        // failures.
        if (relay.HandleUpload("projects", "bench", "", false, false, file.string(), "").empty()) ++failures;
        relaySeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());

        const std::string command = "curl -s -S -o /dev/null -T '" + file.string() + "' '" + base + "/sink/curl'";
        start = Clock::now();
        // This time includes starting the shell and the curl process.
        if (std::system(command.c_str()) != 0) ++failures;
        curlSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::filesystem::remove(file);
    // Rates use decimal megabytes: 256 MiB is 268.4 MB, so 0.5 s gives 536.9 MB/s.
    const double mb = double(bytes) / 1e6;
    const double relayRate = mb / Best(relaySeconds);
    const double curlRate = mb / Best(curlSeconds);
    std::printf("file: %llu MiB, rounds: 3 (best of each), failures: %d\n",
                static_cast<unsigned long long>(megabytes), failures);
    std::printf("relay upload (address request + PUT): %.3f s, %.1f MB/s\n", Best(relaySeconds), relayRate);
    std::printf("curl -T (PUT only):                    %.3f s, %.1f MB/s\n", Best(curlSeconds), curlRate);
    std::printf("ratio relay/curl rate: %.2f\n", relayRate / curlRate);
    std::fflush(stdout);
    // The sink's threads are left to the process's end.
    BenchConditions::Print(3, "rounds, the fastest taken");
    // _Exit runs no destructors, so nothing is torn down under the threads still running.
    std::_Exit(failures == 0 ? 0 : 1);
}
