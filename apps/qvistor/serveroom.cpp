/*
 * Hosts a multiplayer room from the command line, and lets an engine started elsewhere join such a
 * room and lead it. Hosting parses its options, blocks the stop signals, starts the server and
 * then sleeps until a signal arrives. Joining and presenting work differently: they run engine
 * frames in a loop and poll the client until the room's answer shows up, time runs out or the
 * engine is about to exit. A join has to succeed before presenting, which refuses a client that is
 * not connected or has no slot.
 */
#include "apps/qvistor/serveroom.h"

#include <netdb.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzassert.h"
#include "menustates/menustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/serversecretaryrelay.h"
#include "network/networksettings.h"
#include "online/curlinstance.h"
#include "application/frame/qvapplication.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

namespace QvApp {
namespace {

// Takes the whole text as a decimal port from 1 to 65535 and leaves `port` alone on failure.
// "7000x" fails because parsing stops at the x; an empty text yields 0 and fails the range check.
bool ParsePort(const char* text, uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// A dotted address or a name that resolves to an IPv4 address.
bool ResolveHost(const std::string& host, uint32_t& address) {
    // Tried first, so a literal address needs no name lookup.
    if (Network::ParseAddress(host, address)) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // The resolver returns network byte order; the rest of this code keeps addresses as host-order
    // integers. Only the first address found is used.
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

}  // namespace

int ServeRoom(int argc, char** argv) {
    constexpr const char* k_usage =
        "usage: qvistor serve-room [NAME] [--port P] [--tcp-port P] [--access-code CODE] [--publish]\n"
        "                          [--room-service URL]\n";
    // The environment supplies the defaults, and the options below overwrite single fields of
    // them.
    Network::Settings settings = Network::Settings::FromEnvironment();
    std::string name, accessCode;
    bool named = false, publish = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The value is parsed within the condition, so a bad or absent one falls through the other
        // branches to the usage text and exit code 2.
        if (option == "--port" && i + 1 < argc && ParsePort(argv[i + 1], settings.serverUDPPort)) {
            // The server takes 32 TCP ports in a row, so the first may be at most 65504 for the
            // last to stay within 65535.
            ++i;
        } else if (option == "--tcp-port" && i + 1 < argc && ParsePort(argv[i + 1], settings.serverTCPFirstPort) &&
                   settings.serverTCPFirstPort <= 65535 - 31) {
            ++i;
        } else if (option == "--access-code" && i + 1 < argc) {
            accessCode = argv[++i];
        } else if (option == "--publish") {
            publish = true;
        } else if (option == "--room-service" && i + 1 < argc) {
            ServerSecretaryRelay::SetRoomServiceAddress(argv[++i]);
        } else if (!option.empty() && option[0] != '-' && !named) {
            // Just one plain word is accepted as the name; a second one, or an empty argument,
            // ends in the usage text.
            name = option;
            named = true;
        } else {
            fputs(k_usage, stderr);
            return 2;
        }
    }
    LoggingFunc = ErrorsToStderr;
    // The signals are taken by this thread alone: every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocking has to come before the server starts its threads. A signal that arrives during
    // startup stays pending and makes the later sigwait return at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Keeps the event lines and this function's own messages from mixing. It is declared before
    // the server, so it outlives the server and the sink that refers to it.
    std::mutex printing;
    MultiplayerServer server(settings);
    server.SetAccessCode(accessCode);
    server.SetEventSink([&printing](const std::string& line) {
        std::lock_guard<std::mutex> lock(printing);
        printf("%s\n", line.c_str());
        // Flushed per line so that a program reading through a pipe sees events as they happen.
        fflush(stdout);
    });
    if (publish) {
        // Every 10 s the room service hears how many are in the room; answers are ignored.
        CurlInstance& curl = CurlInstance::GetInstance();
        if (!curl.IsStarted()) curl.Start(1, CurlInstance::Settings());
        server.SetStatusPoster(&ServerSecretaryRelay::PostServerStatus);
        server.SetUpdateSecretary(true);
    }
    const bool started = named ? server.Run(name) : server.Run();
    if (!started) {
        return CommandFailed(Refusal("could not bind UDP port %u (ports below 1024 need privileges; try --port)",
                                     unsigned(settings.serverUDPPort)));
    }
    {
        // The scope ends before the wait below. Holding the lock there would block the event sink
        // for as long as the room is open.
        std::lock_guard<std::mutex> lock(printing);
        printf("Serving room \"%s\" on UDP port %u, TCP ports %u-%u\n", server.GetServerName().c_str(),
               unsigned(server.GetUDPPort()), unsigned(settings.serverTCPFirstPort),
               unsigned(settings.serverTCPFirstPort + 31));
        if (publish)
            printf("Posting the room's status to %s every 10 s\n", ServerSecretaryRelay::GetRoomServiceAddress().c_str());
        if (!accessCode.empty())
            printf("The access code is advertised to clients; the server cannot check it on joining\n");
        fflush(stdout);
    }
    int signal = 0;
    // Sleeps until one of the two blocked signals is pending and takes it without a handler, so
    // the shutdown below runs as ordinary code on this thread.
    sigwait(&stopSignals, &signal);
    server.Stop();
    {
        std::lock_guard<std::mutex> lock(printing);
        printf("Stopped on %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        fflush(stdout);
    }
    // Cleared after the stop, so joins and losses reported up to then are still printed.
    server.SetEventSink(nullptr);
    return 0;
}

KZ::Status JoinRoom(ExecutionDriver& driver, const std::string& hostPort, const std::string& accessCode) {
    MultiplayerClient* client = driver.GetApp()->GetCore().GetMultiplayerClient();
    if (!client) {
        return Refusal("the engine has no multiplayer client");
    }
    // Starting from the client's present settings keeps its port when the text names none.
    Network::Settings settings = client->GetNetworkSettings();
    std::string host = hostPort;
    // Splits at the last colon: "lab:7000" gives host "lab" and port 7000, while "lab" leaves the
    // port as it was. ":7000" leaves an empty host, which is refused below.
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        if (!ParsePort(hostPort.c_str() + colon + 1, settings.serverUDPPort)) {
            return Refusal("'%s' is no port", hostPort.c_str() + colon + 1);
        }
    }
    uint32_t address = 0;
    if (host.empty() || !ResolveHost(host, address)) {
        return Refusal("cannot find the host '%s'", host.c_str());
    }
    // Discovery asks this one server, not the whole network.
    settings.discoveryAddress = address;
    // Set before Init, so that the client starts up with the narrowed discovery address and the
    // chosen port.
    client->SetNetworkSettings(settings);
    client->Init();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    ServerInfo found;
    bool answered = false;
    // A datagram can be lost and a busy server answer late: ask again every second, for up to
    // 15 seconds.
    double asked = 0.0;
    while (!answered && elapsed() < 15.0 && !driver.IsGoingToExit()) {
        if (elapsed() - asked >= 1.0) {
            asked = elapsed();
            client->DiscoverLocalServers();
        }
        // The server list is read again after every frame, as the wait depends on the engine's
        // update to bring answers in.
        driver.Update();
        for (const ServerInfo& server : client->GetLocalServerList())
            if (server.address == address) {
                // Copied, so the details stay at hand for the checks and the connect after this
                // loop.
                found = server;
                answered = true;
            }
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!answered) {
        return Refusal("no room server answered at %s:%u", Network::FormatAddress(address).c_str(),
                       unsigned(settings.serverUDPPort));
    }
    // Compared here, before connecting, with the code the server advertises. A room without a code
    // accepts whatever the caller passed.
    if (!found.accessCode.empty() && found.accessCode != accessCode) {
        return Refusal("the room \"%s\" needs another access code", found.name.c_str());
    }
    // A different hash only earns a warning; the join goes on.
    if (found.procHash != StateSync::StateProcessorRegister::GetProcessorHash())
        CommandNote("warning: the room \"%s\" runs another version of the shared state", found.name.c_str());
    client->Connect(found, accessCode);
    while (elapsed() < 10.0 && !driver.IsGoingToExit()) {
        driver.Update();
        if (client->GetState() != MultiplayerClient::Connected) break;
        // Both are needed: a slot above 0 shows that the server has placed this user, and a state
        // number above 0 that shared state has arrived.
        if (client->GetUserId() > 0 && client->GetCurrentWorldStateNumber() > 0) {
            printf("Joined room \"%s\" in slot %d\n", found.name.c_str(), client->GetUserId());
            fflush(stdout);
            return KZ::Status::Ok();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Refusal("the room \"%s\" sent no world state", found.name.c_str());
}

KZ::Status PresentInRoom(ExecutionDriver& driver) {
    Core& core = *driver.GetApp()->GetCorePointer();
    MultiplayerClient* client = core.GetMultiplayerClient();
    const StateSync::WorldState* state = core.GetWorldState();
    const MenuStateMachine* menus = core.GetMenuStateMachine();
    // The joined room is tested by the same signs as above, since a slot is needed to build the
    // value sent below.
    if (!client || !state || client->GetState() != MultiplayerClient::Connected || client->GetUserId() <= 0) {
        return Refusal("--present needs a joined room");
    }
    const int32_t slot = client->GetUserId();
    const MenuState* top = menus ? menus->GetCurrentState() : nullptr;
    // The slot goes in the high byte and the current menu's id in the low one: slot 3 with menu 18
    // gives 3 * 256 + 18 = 786. Without a menu the low byte is 0.
    const uint16_t lead = static_cast<uint16_t>((slot << 8) | (top ? top->GetMenuId() : 0));
    client->UpdateNarrationMenuState(lead);
    // The room hands the value back: from then on this engine shares its menus.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10) && !driver.IsGoingToExit()) {
        driver.Update();
        if (client->GetState() != MultiplayerClient::Connected) break;
        // Compares the slot alone, so the menu id may differ from the one sent: 786 >> 8 is 3
        // again. Until the room's state carries this slot, the request counts as unanswered.
        if ((state->GetNarrationMenuState() >> 8) == slot) {
            printf("Presenting in slot %d\n", slot);
            fflush(stdout);
            return KZ::Status::Ok();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Refusal("the room did not take this user as its presenter");
}

}  // namespace QvApp
