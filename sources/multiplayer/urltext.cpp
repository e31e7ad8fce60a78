/*
 * Converts IPv4 addresses between text and number and escapes text for use in a URL path.
 */
#include "multiplayer/urltext.h"

#include <cstdlib>

#include "network/networksettings.h"

uint32_t str2ip(std::string& text) {
    uint32_t address = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const size_t dot = text.find('.');
        const std::string piece = text.substr(0, dot);
        // strtoll rather than atoi: out-of-range pieces saturate instead of being undefined.
        const long long value = std::strtoll(piece.c_str(), nullptr, 10);
        address |= (static_cast<uint32_t>(static_cast<unsigned long long>(value)) & 0xFFu) << shift;
        if (dot != std::string::npos) text.erase(0, dot + 1);
    }
    return address;
}

std::string ip2str(uint32_t address) { return Network::FormatAddress(address); }

std::string EscapePathSegment(const std::string& text) {
    static const char k_hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without this cast a byte above 127 could give a negative index
        // into k_hex.
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || byte == '-' || byte == '_' || byte == '~';
        if (plain) {
            escaped += c;
        } else {
            // The high half of the byte is written first: "a/b" becomes "a%2Fb".
            escaped += '%';
            escaped += k_hex[byte >> 4];
            escaped += k_hex[byte & 15];
        }
    }
    return escaped;
}
