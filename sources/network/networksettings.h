#pragma once
// The ports and the discovery address of multiplayer rooms. They keep the protocol's values
// unless the environment names others (tests, and users who may not bind port 80):
// QVISTOR_SERVER_UDP_PORT, QVISTOR_SERVER_TCP_PORT (the first slot's port),
// QVISTOR_CLIENT_TCP_PORTS ("first-last") and QVISTOR_DISCOVERY_ADDRESS (dotted).
#include <cstdint>
#include <string>

namespace Network {

struct Settings {
    uint16_t serverUDPPort = 80;
    // Slot s listens on this port plus s.
    uint16_t serverTCPFirstPort = 27028;
    uint16_t clientTCPFirstPort = 27017;
    uint16_t clientTCPLastPort = 27027;
    uint32_t discoveryAddress = 0xFFFFFFFFu;
    // How long a TCP connect may take before it counts as failed.
    int connectTimeoutMs = 3000;

    // The defaults with what the environment sets; a value that does not parse is ignored
    // with a warning.
    static Settings FromEnvironment();
};

// "%d.%d.%d.%d", most significant byte first.
std::string FormatAddress(uint32_t address);
// Dotted IPv4 text into host order; false for anything else.
bool ParseAddress(const std::string& text, uint32_t& address);

}  // namespace Network
