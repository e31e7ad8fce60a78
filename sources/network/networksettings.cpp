/*
 * Reads the room settings from environment variables and converts IPv4 addresses between dotted
 * text and host-order integers. FromEnvironment starts from the defaults and overwrites a setting
 * only after its whole value has passed its checks. A bad variable therefore costs one warning and
 * leaves the other settings unaffected.
 */
#include "network/networksettings.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>

#include "kzframework/kzassert.h"

namespace Network {
namespace {

// Leaves port untouched on failure, so a settings field can be passed directly. "80" gives 80;
// "80x" stops at the x and is refused, as are "0" and "65536".
bool ParsePort(const std::string& text, uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// A variable that is set but empty counts as unset and brings no warning.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void Refuse(const char* name, const char* value) { Print(LogWarning, "%s=\"%s\" is not valid; the default stays", name, value); }

}  // namespace

Settings Settings::FromEnvironment() {
    Settings s;
    if (const char* v = Environment("QVISTOR_SERVER_UDP_PORT"); v && !ParsePort(v, s.serverUDPPort)) Refuse("QVISTOR_SERVER_UDP_PORT", v);
    if (const char* v = Environment("QVISTOR_SERVER_TCP_PORT")) {
        // Parsed into a local first, because a valid port can still be too high here: 65504 is the
        // last one accepted.
        uint16_t port = 0;
        // Room for the 32 slots above the first port.
        if (ParsePort(v, port) && port <= 65535 - 31)
            s.serverTCPFirstPort = port;
        else
            Refuse("QVISTOR_SERVER_TCP_PORT", v);
    }
    if (const char* v = Environment("QVISTOR_CLIENT_TCP_PORTS")) {
        const std::string text = v;
        const size_t dash = text.find('-');
        uint16_t first = 0, last = 0;
        // Both ends go through locals, so a bad second half cannot leave half a range behind.
        if (dash != std::string::npos && ParsePort(text.substr(0, dash), first) && ParsePort(text.substr(dash + 1), last) &&
            first <= last) {
            s.clientTCPFirstPort = first;
            s.clientTCPLastPort = last;
        } else {
            Refuse("QVISTOR_CLIENT_TCP_PORTS", v);
        }
    }
    if (const char* v = Environment("QVISTOR_DISCOVERY_ADDRESS"); v && !ParseAddress(v, s.discoveryAddress))
        Refuse("QVISTOR_DISCOVERY_ADDRESS", v);
    return s;
}

std::string FormatAddress(uint32_t a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

bool ParseAddress(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    // Returns before the assignment, so a refused text leaves address as it was.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

}  // namespace Network
