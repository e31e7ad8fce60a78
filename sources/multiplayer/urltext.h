#pragma once
// Text helpers of the web clients: dotted addresses to numbers and URL paths from pieces.
#include <cstdint>
#include <string>
#include <utility>

// Fills the four bytes of an IPv4 address from the most significant down, each from the text
// before the next "." (its low 8 bits), and erases every piece and its "." from the front:
// a well-formed address leaves its last number in `text`.
uint32_t str2ip(std::string& text);
// The four bytes of an IPv4 address, most significant first, as "%d.%d.%d.%d".
std::string ip2str(uint32_t address);

// "first/second/third...": the pieces as they stand. Anything that may hold "/", "?" or "#"
// goes through EscapePathSegment first.
inline std::string JoinUrlPath(std::string first) { return first; }
template <typename... Rest>
std::string JoinUrlPath(std::string first, std::string second, Rest&&... rest) {
    return first + "/" + JoinUrlPath(std::move(second), std::forward<Rest>(rest)...);
}

// One path segment as it may stand between two "/": everything but letters, digits, "-", "_"
// and "~" is percent-encoded, "." too, so that no text makes a segment of its own or a
// dot segment that the transfer layer would fold away.
std::string EscapePathSegment(const std::string& text);
