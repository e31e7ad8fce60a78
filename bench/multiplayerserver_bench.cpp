// A room on loopback with 1, 8 and 31 clients of the engine: the server's tick (p50, p99),
// the datagrams it sends per second, the share of the tick spent computing deltas and the
// clients' Update time, beside iperf3's rate of 1400-byte UDP datagrams on the same loopback
// in the same run (the reference: what the machine's UDP path gives a plain sender).
// usage: multiplayerserver_bench [SECONDS_PER_ROOM]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzassert.h"
#include "multiplayer/multiplayerclient.h"
#include "loopbackports.h"
#include "multiplayer/multiplayerserver.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "benchconditions.h"

namespace {

using BenchPorts::k_loopback;

using BenchPorts::FreePort;
using BenchPorts::FreeRange;

// Nearest rank, with p from 0 to 1. The vector is taken by value because it is sorted here and
// callers keep their order. For 200 values and p = 0.99 the index is 0.99 * 199 + 0.5 = 197.51,
// cut to 197. No values give 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Returns what the command writes to standard output, waiting until it ends. A command that cannot
// start or prints nothing gives an empty string, which the caller turns into 0.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

// iperf3's datagrams per second for 1400-byte UDP datagrams over loopback, unlimited rate.
double IperfDatagramsPerSecond(double seconds) {
    // A TCP port although the test is UDP: iperf3 sets up and controls each test over a TCP
    // connection on the same port number.
    const uint16_t port = FreePort(SOCK_STREAM);
    // "-1" makes the server leave after one client, so none stays behind. As the command runs in
    // the background, a status of 0 says only that the shell started it, not that iperf3 exists.
    const std::string server = "iperf3 -s -1 -p " + std::to_string(port) + " >/dev/null 2>&1 &";
    if (std::system(server.c_str()) != 0) return 0.0;
    // Gives the background server time to listen before the client connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Datagrams that arrived per second: sent less lost, from the summary of the run.
    const std::string answer =
        Run("iperf3 -c 127.0.0.1 -u -l 1400 -b 0 -t " + std::to_string(int(seconds + 0.5)) + " -p " +
            std::to_string(port) +
            " --json 2>/dev/null | python3 -c \"import json,sys; d=json.load(sys.stdin)['end']['sum']; "
            "print((d['packets']-d['lost_packets'])/d['seconds'])\" 2>/dev/null");
    return std::atof(answer.c_str());
}

// Results of one room: p50, p99 and updateMs in milliseconds, deltaShare as a fraction. The zeros
// stand when the server does not start.
struct Figures {
    double p50 = 0, p99 = 0, datagramsPerSecond = 0, deltaShare = 0, updateMs = 0;
    bool joined = false;
};

// Runs the server and all its clients in this process: start, connect, wait for the joins, measure
// between two snapshots of the server's counters, stop.
Figures Room(int count, double seconds) {
    Network::Settings settings;
    settings.serverUDPPort = FreePort(SOCK_DGRAM);
    settings.serverTCPFirstPort = FreeRange(32);
    settings.connectTimeoutMs = 1000;
    MultiplayerServer server(settings);
    Figures f;
    if (!server.Run("Bench")) return f;
    // The client holds a pointer to the world, so the world is declared first and therefore
    // destroyed last. Users are kept behind unique_ptr so that this address stays the same when
    // the vector grows.
    struct User {
        StateSync::WorldState world;
        std::unique_ptr<MultiplayerClient> client;
    };
    std::vector<std::unique_ptr<User>> users;
    for (int i = 0; i < count; ++i) {
        auto u = std::make_unique<User>();
        u->world.Reset();
        u->client = std::make_unique<MultiplayerClient>(&u->world);
        // Each client copies the server's settings, so that both sides agree on the server ports,
        // and then gets a TCP range of exactly one port of its own.
        Network::Settings own = settings;
        own.clientTCPFirstPort = FreePort(SOCK_STREAM);
        own.clientTCPLastPort = own.clientTCPFirstPort;
        u->client->SetNetworkSettings(own);
        u->client->Init();
        ServerInfo info;
        info.address = k_loopback;
        u->client->Connect(info, "");
        users.push_back(std::move(u));
    }
    // Everyone in, then the measured span: every user moves its head every frame (~90 Hz).
    const auto joinStart = std::chrono::steady_clock::now();
    // Joining needs Update to be called repeatedly, so every client is updated in each pass, also
    // those already in. The wait ends once all have a user id above 0, or after 10 s.
    while (std::chrono::steady_clock::now() - joinStart < std::chrono::seconds(10)) {
        bool all = true;
        for (auto& u : users) {
            u->client->Update(0.011f);
            all &= u->client->GetUserId() > 0;
        }
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    f.joined = true;
    // Checked again because the loop above may have ended by its time limit. A missing client does
    // not stop the measurement; it only adds a note to the printed row.
    for (auto& u : users) f.joined &= u->client->GetUserId() > 0;
    // The counters run from the server's start, so taking the difference of two snapshots leaves
    // out the ticks and datagrams of the joining phase.
    const MultiplayerServer::TickFigures before = server.GetTickFigures();
    const auto start = std::chrono::steady_clock::now();
    double updateSeconds = 0.0;
    uint64_t updates = 0;
    float angle = 0.0f;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        // A new angle in each frame, so that no head transform repeats the one before and there is
        // a change to send.
        angle += 0.01f;
        for (auto& u : users) {
            const auto t0 = std::chrono::steady_clock::now();
            u->client->UpdateHeadTransform(glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1)));
            u->client->Update(0.011f);
            updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++updates;
        }
        // The pause comes on top of the time the updates take, so the real frame rate lies below
        // 90 Hz, the more so with 31 clients. It is outside the timed part of the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(11));
    }
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const MultiplayerServer::TickFigures after = server.GetTickFigures();
    server.Stop();
    const size_t ticks = size_t(after.ticks - before.ticks);
    // Takes the last entries of the list, one for each tick of the span, relying on the newest
    // being at the end. With 80 ticks and 120 entries the first 40 are skipped; the min keeps the
    // start inside the list when it holds fewer entries than ticks.
    std::vector<double> durations(after.durations.end() - long(std::min(ticks, after.durations.size())),
                                  after.durations.end());
    double tickSeconds = 0.0;
    for (double d : durations) tickSeconds += d;
    f.p50 = Percentile(durations, 0.5) * 1e3;
    f.p99 = Percentile(durations, 0.99) * 1e3;
    // Divided by the measured span, not the requested seconds, as the last frame runs past the
    // limit.
    f.datagramsPerSecond = double(after.datagramsSent - before.datagramsSent) / span;
    // The delta time is summed over parallel jobs while the tick time is elapsed time, so the
    // share can exceed 1.
    f.deltaShare = tickSeconds > 0 ? (after.deltaSeconds - before.deltaSeconds) / tickSeconds : 0.0;
    f.updateMs = updates ? updateSeconds / double(updates) * 1e3 : 0.0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    LoggingFunc = nullptr;
    // Never less than one second per room; an argument that is not a number reads as 0 and becomes
    // 1.
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
    printf("Room server on loopback, %.0f s per room, %d usable cores, %d task workers\n", seconds,
           TaskManager::UsableCoreCount(), TaskManager::GetInstance().GetWorkerCount());
    // Measured before any room exists, so that the two loads do not compete for the loopback.
    const double iperf = IperfDatagramsPerSecond(seconds);
    printf("reference: iperf3 1400-byte UDP datagrams on loopback: %.0f /s%s\n", iperf,
           iperf > 0 ? "" : " (iperf3 missing or failed)");
    // Delta share: CPU time in BDeltaDiff (summed over the parallel send jobs) per tick time.
    printf("%8s %10s %10s %14s %10s %12s %10s %s\n", "clients", "tick p50", "tick p99", "datagrams/s", "of iperf3",
           "delta share", "Update ms", "within 20 ms");
    for (int count : {1, 8, 31}) {
        const Figures f = Room(count, seconds);
        printf("%8d %8.2fms %8.2fms %14.0f %9.2f%% %11.1f%% %10.3f %s%s\n", count, f.p50, f.p99, f.datagramsPerSecond,
               iperf > 0 ? 100.0 * f.datagramsPerSecond / iperf : 0.0, 100.0 * f.deltaShare, f.updateMs,
               f.p99 < 20.0 ? "yes" : "no", f.joined ? "" : " (not every client joined)");
        // Shows each row as soon as its room is done, also when the output goes to a pipe or file
        // and would be buffered.
        fflush(stdout);
    }
    BenchConditions::Print(1, "timed run of the given seconds");
    return 0;
}
