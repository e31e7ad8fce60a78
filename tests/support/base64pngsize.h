#pragma once
// The width and height of a PNG file given as Base64 text; (-1, -1) when it is none.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "kzframework/kzcommon.h"

namespace QvTest {

inline glm::ivec2 Base64PngSize(const std::string& base64) {
    const std::string png = Base64Decode(base64);
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {-1, -1};
    auto word = [&png](size_t at) {
        return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8 |
               int(uint8_t(png[at + 3]));
    };
    return {word(16), word(20)};
}

}  // namespace QvTest
