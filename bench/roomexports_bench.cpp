// An update's round trip between two clients of one room on loopback: client A sets a value
// (its skybox), both clients run frames until client B's world state shows it. Driven through
// the C exports and through the same C++ calls on the same clients, alternating, in one run:
// five runs of each, 40 round trips a run; median and spread (min to max) of the per-run mean.
// The server ticks every millisecond so the clients' work is not hidden behind its period.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/multiplayerclient.h"
#include "loopbackports.h"
#include "multiplayer/multiplayerserver.h"
#include "qvistorexports.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

using Clock = std::chrono::steady_clock;
using BenchPorts::k_loopback;

using BenchPorts::FreePort;
using BenchPorts::FreeRange;

void OnError(const char*) {}
void OnArgument(const char*, const char*) {}
char* PassThrough(const char* bytes) { return const_cast<char*>(bytes); }

struct Room {
    StateSync::WorldState worlds[2];
    MultiplayerClient* clients[2] = {};
};

// Milliseconds of one round trip; negative when B never saw the value within a second.
template <class SetValue, class Frame>
double RoundTrip(Room& room, int value, SetValue setValue, Frame frame) {
    const auto start = Clock::now();
    setValue(room.clients[0], value);
    while (room.worlds[1].Read<int32_t>(StateSync::Global::k_skyboxID) != value) {
        frame(room.clients[0]);
        frame(room.clients[1]);
        if (Clock::now() - start > std::chrono::seconds(1)) return -1.0;
        std::this_thread::yield();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char* what, const std::vector<double>& runs) {
    std::printf("%-10s median %.3f ms  spread %.3f .. %.3f ms  (runs:", what, Median(runs),
                *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()));
    for (double r : runs) std::printf(" %.3f", r);
    std::printf(")\n");
}

}  // namespace

int main() {
    SWIGRegisterExceptionCallbacks_libQvistor(OnError, OnError, OnError, OnError, OnError, OnError, OnError, OnError,
                                              OnError, OnError, OnError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgument, OnArgument, OnArgument);
    SWIGRegisterStringCallback_libQvistor(PassThrough);

    Network::Settings settings;
    settings.serverUDPPort = FreePort(SOCK_DGRAM);
    settings.serverTCPFirstPort = FreeRange(32);
    settings.discoveryAddress = k_loopback;
    MultiplayerServer server(settings);
    server.SetTickPeriodMs(1);
    if (!server.Run("Bench")) {
        std::fprintf(stderr, "the room server did not start\n");
        return 1;
    }
    Room room;
    ServerInfo record;
    record.address = k_loopback;
    for (int i = 0; i < 2; ++i) {
        room.worlds[i].Reset();
        Network::Settings own = settings;
        own.clientTCPFirstPort = FreePort(SOCK_STREAM);
        own.clientTCPLastPort = own.clientTCPFirstPort;
        room.clients[i] = new MultiplayerClient(&room.worlds[i]);
        room.clients[i]->SetNetworkSettings(own);
        room.clients[i]->Init();
        room.clients[i]->Connect(record, "");
    }
    for (const auto until = Clock::now() + std::chrono::seconds(10);
         Clock::now() < until && __builtin_popcount(room.clients[1]->GetClientSlots()) < 2;) {
        for (MultiplayerClient* client : room.clients) client->Update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (__builtin_popcount(room.clients[1]->GetClientSlots()) < 2) {
        std::fprintf(stderr, "the clients did not join\n");
        return 1;
    }

    constexpr int k_runs = 5, k_trips = 40;
    std::vector<double> exported, direct;
    int value = 1, lost = 0;
    auto run = [&](bool throughExports) {
        double sum = 0.0;
        for (int trip = 0; trip < k_trips; ++trip) {
            const double ms =
                throughExports
                    ? RoundTrip(room, ++value, [](MultiplayerClient* c, int v) { CSharp_MultiplayerClient_UpdateSkyboxID(c, v); },
                                [](MultiplayerClient* c) { CSharp_MultiplayerClient_Update(c, 0.001f); })
                    : RoundTrip(room, ++value, [](MultiplayerClient* c, int v) { c->UpdateSkyboxID(v); },
                                [](MultiplayerClient* c) { c->Update(0.001f); });
            if (ms < 0) ++lost;
            sum += std::max(ms, 0.0);
        }
        (throughExports ? exported : direct).push_back(sum / k_trips);
    };
    run(true);  // warm-up, not counted
    exported.clear();
    for (int r = 0; r < k_runs; ++r) {
        run(true);
        run(false);
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("update round trip between two clients (server tick 1 ms), %d runs of %d trips, load %.2f\n", k_runs,
                k_trips, load[0]);
    Report("exports", exported);
    Report("C++", direct);
    std::printf("exports / C++ (medians): %.3f%s\n", Median(exported) / Median(direct),
                lost ? "  (some trips timed out)" : "");
    for (MultiplayerClient* client : room.clients) delete client;
    server.Stop();
    return lost ? 1 : 0;
}
