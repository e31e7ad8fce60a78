/*
 * Builds the request URL for one plane of voxels, has the injected transfer fetch it and copies
 * the answer out once it has the right status and size. RetrievePlane drives the sequence:
 * PlaneURL, which runs the configured address through NormaliseServer, then the fetch, then
 * DecodePlane. An empty string from the URL helpers means unusable input. The buffer is written in
 * one place only, the last step of DecodePlane, so every earlier failure leaves it as it was.
 */
#include "platform/dvidimageservice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Platform {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The brackets and the colon admit IPv6 literals and ports. A slash, '@', '?', '#' or space is not
// in the set, so an address cannot bring its own path, query or user part into the URL.
bool HostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':' || c == '[' || c == ']';
}

// Path segments from project metadata are data, never structure: everything outside the
// unreserved set is percent-encoded.
std::string Segment(const std::string& text) {
    static const char k_hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken unsigned so that the shift below gives an index from 0 to 15 for values
    // above 127 too. A space (0x20) becomes "%20" and a slash "%2F".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += k_hex[c >> 4];
            out += k_hex[c & 15];
        }
    }
    return out;
}

// The axis of a positive unit step, or -1.
int UnitAxis(const double step[3]) {
    // The comparison is exact: {0, 1, 0} gives 1, while {0, -1, 0}, {2, 0, 0} and any oblique step
    // give -1 and lead PlaneURL to the "arb" form.
    for (int axis = 0; axis < 3; ++axis) {
        bool unit = step[axis] == 1.0;
        for (int other = 0; other < 3; ++other)
            if (other != axis && step[other] != 0.0) unit = false;
        if (unit) return axis;
    }
    return -1;
}

std::string Coordinate(const double p[3]) {
    char text[128];
    snprintf(text, sizeof(text), "%.3f_%.3f_%.3f", p[0], p[1], p[2]);
    return text;
}

}  // namespace

DVIDImageService::DVIDImageService(const DVIDConfig& config, DVIDFetch fetch)
    : m_config(config), m_fetch(std::move(fetch)) {}

std::string DVIDImageService::NormaliseServer(const std::string& address) {
    std::string scheme = "http://";
    std::string rest = address;
    const size_t separator = address.find("://");
    if (separator != std::string::npos) {
        std::string given = address.substr(0, separator);
        for (char& c : given) c = char(tolower(static_cast<unsigned char>(c)));
        if (given != "http" && given != "https") return std::string();
        scheme = given + "://";
        rest = address.substr(separator + 3);
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    // The limit of 255 applies to host and port, without the scheme.
    if (rest.empty() || rest.size() > 255) return std::string();
    for (char c : rest)
        if (!HostCharacter(c)) return std::string();
    if (rest.front() == ':') return std::string();
    return scheme + rest;
}

std::string DVIDImageService::PlaneURL(const DVIDConfig& config, int width, int height, const double centre[3],
                                       const double xStep[3], const double yStep[3]) {
    const std::string server = NormaliseServer(config.dvidServer);
    if (server.empty() || config.dvidUuid.empty() || config.datatypeName.empty()) return std::string();
    if (width <= 0 || height <= 0) return std::string();
    // NaN or infinity would otherwise be printed into the URL as text, and llround has no defined
    // result for them.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(centre[i]) || !std::isfinite(xStep[i]) || !std::isfinite(yStep[i])) return std::string();
    // The first pixel: half the image back along both steps from the centre.
    double topLeft[3];
    // The halves are integer divisions, so the centre falls on a pixel: width 5, step 1 and centre
    // 10 start at 8 and cover 8 to 12; width 4 also starts at 8 but covers 8 to 11.
    for (int i = 0; i < 3; ++i) topLeft[i] = centre[i] - (width / 2) * xStep[i] - (height / 2) * yStep[i];
    std::string url = server + "/api/node/" + Segment(config.dvidUuid) + "/" + Segment(config.datatypeName) + "/";
    const int rowAxis = UnitAxis(xStep);
    const int columnAxis = UnitAxis(yStep);
    const bool wholeVoxel = std::all_of(topLeft, topLeft + 3, [](double v) { return v == std::round(v); });
    // "raw" addresses whole voxels along two different axes. A first pixel at 8.5 has to take the
    // other form, since rounding it here would shift the plane.
    if (rowAxis >= 0 && columnAxis >= 0 && rowAxis != columnAxis && wholeVoxel) {
        char text[160];
        snprintf(text, sizeof(text), "raw/%d_%d/%d_%d/%lld_%lld_%lld", rowAxis, columnAxis, width, height,
                 static_cast<long long>(llround(topLeft[0])), static_cast<long long>(llround(topLeft[1])),
                 static_cast<long long>(llround(topLeft[2])));
        return url + text;
    }
    double topRight[3], bottomLeft[3];
    for (int i = 0; i < 3; ++i) {
        // The corners lie a full width and height away, not at the last pixel: from 8 with width 4
        // and step 1 the top right is 12, though the last pixel is at 11.
        topRight[i] = topLeft[i] + width * xStep[i];
        bottomLeft[i] = topLeft[i] + height * yStep[i];
    }
    // A single resolution is sent, taken from the x step alone; the length of yStep shows only in
    // the bottom left corner.
    const double resolution = std::sqrt(xStep[0] * xStep[0] + xStep[1] * xStep[1] + xStep[2] * xStep[2]);
    char text[48];
    snprintf(text, sizeof(text), "%.3f", resolution);
    return url + "arb/" + Coordinate(topLeft) + "/" + Coordinate(topRight) + "/" + Coordinate(bottomLeft) + "/" + text;
}

bool DVIDImageService::DecodePlane(const std::string& body, int httpStatus, int width, int height, uint8_t* buffer,
                                   std::string* error) {
    // The product is formed in 64 bits, because 65536 x 65536 would overflow an int before it
    // could be compared.
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) > k_maxPixels) {
        SetError(error, "plane size out of range");
        return false;
    }
    if (httpStatus != 200) {
        SetError(error, "the server answered with status " + std::to_string(httpStatus));
        return false;
    }
    const uint64_t expected = uint64_t(width) * uint64_t(height);
    // Exact equality keeps the copy below within width x height bytes and refuses short answers
    // instead of leaving part of the buffer stale.
    if (body.size() != expected) {
        SetError(error, "the answer holds " + std::to_string(body.size()) + " bytes, not " + std::to_string(expected));
        return false;
    }
    memcpy(buffer, body.data(), body.size());
    return true;
}

bool DVIDImageService::RetrievePlane(int width, int height, const double centre[3], const double xStep[3],
                                     const double yStep[3], uint8_t* buffer, int zoom, bool centreCut,
                                     std::string* error) const {
    if (zoom != 0 || centreCut) {
        SetError(error, "only full planes at resolution level 0 are served");
        return false;
    }
    // DecodePlane makes the same test, but here it comes before the transfer, so an oversized
    // plane costs no request.
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) > k_maxPixels) {
        SetError(error, "plane size out of range");
        return false;
    }
    const std::string url = PlaneURL(m_config, width, height, centre, xStep, yStep);
    if (url.empty()) {
        SetError(error, "the DVID address, node or data instance is not usable");
        return false;
    }
    if (!m_fetch) {
        SetError(error, "no transfer");
        return false;
    }
    std::string body;
    int status = 0;
    std::string reason;
    // False means that no answer came at all. An answer with an error status counts as a
    // successful transfer and is turned down by DecodePlane.
    if (!m_fetch(url, body, status, reason)) {
        SetError(error, reason.empty() ? "the request failed" : reason);
        return false;
    }
    return DecodePlane(body, status, width, height, buffer, error);
}

}  // namespace Platform
