/*
 * Starts an engine just long enough to look for local room servers, then prints their count and
 * one tab-separated line for each on stdout.
 */
#include "apps/qvistor/discoverrooms.h"

#include <cstdio>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzassert.h"
#include "network/networksettings.h"
#include "application/frame/qvapplication.h"
#include "statesync/istateprocessor.h"

namespace QvApp {
namespace {

// A server's name comes from the network: control characters would break the line.
std::string Printable(std::string text) {
    // The cast matters where char is signed: byte 0xC3 of a UTF-8 name would be -61, below 0x20,
    // and turn into '?'. A tab (0x09) is replaced too, so a name cannot add a field to its line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

int DiscoverRooms(int argc, char**) {
    if (argc != 1) {
        fprintf(stderr, "usage: qvistor discover-rooms\n");
        return 2;
    }
    // Set before the driver exists, so that log output from its construction onwards already takes
    // this path.
    LoggingFunc = ErrorsToStderr;
    ExecutionDriver driver;
    // One look around and gone: no other program drives this engine.
    driver.GetApp()->SetIPCAddress("");
    if (const int started = driver.Initialize(false); started != 0) {
        return CommandFailed(EngineStartFailure(started));
    }
    // An empty list is no failure: the command prints a count of 0 and still returns 0.
    const std::vector<ServerInfo> servers = driver.GetApp()->DiscoverLocalServers();
    const std::string ours = StateSync::StateProcessorRegister::GetProcessorHash();
    printf("Found %zu room server(s)\n", servers.size());
    for (const ServerInfo& server : servers)
        printf("%s\t%s\taccess code: %s\tprocessor hash: %s\n", Network::FormatAddress(server.address).c_str(),
               Printable(server.name).c_str(), server.accessCode.empty() ? "no" : "yes", server.procHash == ours ? "ours" : "other");
    fflush(stdout);
    return 0;
}

}  // namespace QvApp
