// Requests per second and latency of the engine's request service on loopback, beside the
// curl command doing the same transfers in the same run (curl --parallel, as many at once as
// the service has workers).
//   http_bench [REQUESTS]   (default 2000 small answers; a tenth as many 1 MiB answers)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kzframework/kzassert.h"
#include "online/curlinstance.h"
#include "support/fakehttpserver.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
// Sets the service's workers, the client threads and curl's limit together, so both sides keep the
// same number of transfers in flight. The names given to Report spell out the 2 themselves.
constexpr int k_parallel = 2;  // the engine's worker count

// The time in seconds is the wall clock of a whole run, while p50 and p99 are seconds per request,
// turned into milliseconds only when printed.
struct Figures {
    int requests = 0;
    int failures = 0;
    double seconds = 0;
    double p50 = 0;
    double p99 = 0;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

Figures RunEngine(CurlInstance& pool, const std::string& url, int requests) {
    // Each client writes only its own slot, so no lock is needed; the outer vectors keep their
    // size while the threads run.
    std::vector<std::vector<double>> latencies(k_parallel);
    std::vector<int> failures(k_parallel, 0);
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < k_parallel; ++c) {
        clients.emplace_back([&, c] {
            // The clients share the work by stride: of 5 requests the first takes 0, 2 and 4, the
            // second 1 and 3. Each waits for its answer before sending the next.
            for (int i = c; i < requests; i += k_parallel) {
                auto request = URLRequest::Create();
                request->SetMethod(URLRequest::GET);
                request->SetURL(url);
                // Started once the request is built, so building it counts in the run's total but
                // not in the latency.
                const auto begin = Clock::now();
                auto response = pool.AddRequestAndWait(request, std::chrono::seconds(30));
                latencies[c].push_back(std::chrono::duration<double>(Clock::now() - begin).count());
                if (!response->HasSucceeded()) ++failures[c];
            }
        });
    }
    // The slots may be read only after the join. The percentiles then come from all latencies
    // merged, failed requests included.
    for (auto& client : clients) client.join();
    Figures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (int c = 0; c < k_parallel; ++c) {
        all.insert(all.end(), latencies[c].begin(), latencies[c].end());
        figures.failures += failures[c];
    }
    figures.requests = int(all.size());
    figures.p50 = Percentile(all, 0.50);
    figures.p99 = Percentile(all, 0.99);
    return figures;
}

// The clock covers curl's start and exit as well as its transfers, but not the writing of the URL
// list. The request count is the number of result lines curl printed.
Figures RunCurl(const std::string& url, int requests, const std::filesystem::path& folder) {
    const auto config = folder / "urls.txt";
    {
        std::ofstream out(config);
        // Every URL needs its own output entry: a body sent to standard output would mix with the
        // status lines parsed below.
        for (int i = 0; i < requests; ++i) out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    // The doubled backslash leaves \n for curl to expand, giving one line per transfer, such as
    // "200 0.000412".
    const std::string command = "curl --parallel --parallel-max " + std::to_string(k_parallel) +
                                " --parallel-immediate -s -K '" + config.string() + "' -w '%{http_code} %{time_total}\\n' 2>/dev/null";
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    Figures figures;
    std::vector<double> times;
    if (pipe) {
        int code = 0;
        double seconds = 0;
        while (std::fscanf(pipe, "%d %lf", &code, &seconds) == 2) {
            times.push_back(seconds);
            // A transfer that got no answer is reported as 000, which reads as 0 and counts as
            // failed.
            if (code != 200) ++figures.failures;
        }
        pclose(pipe);
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.requests = int(times.size());
    figures.p50 = Percentile(times, 0.50);
    figures.p99 = Percentile(times, 0.99);
    return figures;
}

void Report(const char* name, const Figures& f) {
    std::printf("  %-28s %6d requests  %5d failed  %9.0f req/s  p50 %7.3f ms  p99 %7.3f ms\n", name, f.requests,
                f.failures, f.seconds > 0 ? f.requests / f.seconds : 0.0, f.p50 * 1000, f.p99 * 1000);
}

void Compare(const char* label, CurlInstance& pool, const std::string& url, int requests,
             const std::filesystem::path& folder) {
    std::printf("%s\n", label);
    RunEngine(pool, url, std::min(requests, 50));  // warm the connections
    const Figures engine = RunEngine(pool, url, requests);
    const Figures curl = RunCurl(url, requests, folder);
    Report("engine (CurlInstance, 2)", engine);
    Report("curl --parallel-max 2", curl);
    // Skipped when curl printed no results, which would make the divisor zero. A throughput ratio
    // above 1 favours the engine, a latency ratio below 1 does too.
    if (curl.seconds > 0 && engine.seconds > 0 && curl.requests > 0)
        std::printf("  ratio engine/curl: throughput %.2f, p99 latency %.2f\n",
                    (engine.requests / engine.seconds) / (curl.requests / curl.seconds),
                    curl.p99 > 0 ? engine.p99 / curl.p99 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number becomes 0 and is raised to 10.
    const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    LoggingFunc = nullptr;
    if (std::system("curl --version >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "The curl command is needed as the reference (apt-get install curl).\n");
        return 1;
    }
    // The handler captures both bodies by reference, so they are declared before the server and
    // outlive it.
    const std::string small(256, 's');
    const std::string large(1 << 20, 'L');
    // By default the comparisons send 50 + 2000 + 2000 small and 50 + 200 + 200 large requests,
    // 4500 in all, below the 7000 passed here.
    QvTest::FakeHttpServer server(
        [&](const QvTest::FakeRequest& request) {
            QvTest::FakeResponse response;
            response.headers = {{"Content-Type", "application/octet-stream"}};
            response.body = request.path == "/large" ? large : small;
            return response;
        },
        requests * 3 + 1000, std::chrono::minutes(10));
    const auto folder = std::filesystem::temp_directory_path() / ("qvistor-http-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    // Declared after the server, so it is destroyed first, while the server still exists.
    CurlInstance pool;
    pool.Start(k_parallel, CurlInstance::Settings());
    std::printf("HTTP requests on loopback (%s), %d at a time\n", server.BaseURL().c_str(), k_parallel);
    Compare("256-byte answers:", pool, server.BaseURL() + "/small", requests, folder);
    Compare("1 MiB answers:", pool, server.BaseURL() + "/large", std::max(10, requests / 10), folder);
    std::filesystem::remove_all(folder);
    BenchConditions::Print(1, "timed run of all the requests");
    return 0;
}
