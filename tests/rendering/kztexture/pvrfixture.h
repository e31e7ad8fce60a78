#pragma once
// Writes PVR version 3 files for the tests: the 52-byte header, optional metadata, then the
// given surfaces level by level, face by face.
#include <cstdint>
#include <string>
#include <vector>

namespace QvTest {

struct PVRFixture {
    uint32_t version = 0x03525650u;
    uint32_t flags = 0;
    uint32_t formatLow = 0x61626772u;  // "rgba"
    uint32_t formatHigh = 0x08080808u;
    uint32_t colourSpace = 0;
    uint32_t channelType = 0;
    uint32_t height = 1;
    uint32_t width = 1;
    uint32_t depth = 1;
    uint32_t surfaces = 1;
    uint32_t faces = 1;
    uint32_t mipmaps = 1;
    std::string metadata;
    int64_t metadataSizeField = -1;  // when set, written instead of the metadata's length

    std::string Header() const {
        std::string out;
        for (const uint32_t v : {version, flags, formatLow, formatHigh, colourSpace, channelType, height, width, depth,
                                 surfaces, faces, mipmaps, static_cast<uint32_t>(metadataSizeField >= 0 ? metadataSizeField : metadata.size())}) {
            for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return out + metadata;
    }
};

// Deterministic bytes for a surface.
inline std::string PatternBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint32_t state = seed * 2654435761u + 12345u;
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

}  // namespace QvTest
