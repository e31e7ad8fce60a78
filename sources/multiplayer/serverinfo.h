#pragma once
// One room server as the client sees it: discovery fills the address, name, access code and
// processor hash; the room service fills the rest.
#include <cstdint>
#include <string>

struct ServerInfo {
    // IPv4 in host order, the first dotted number in the most significant byte.
    uint32_t address = 0;
    // Empty for public servers.
    std::string accessCode;
    // "DNE" from the room service for a private room it does not know.
    std::string name;
    std::string region;
    // Hash of the server's state processors: peers with another one cannot share a state.
    std::string procHash;
    int32_t userCount = 0;
    double pingTime = 0.0;
};
